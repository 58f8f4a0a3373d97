#ifndef QUORVEL_TESTS_X11_HOST_H_
#define QUORVEL_TESTS_X11_HOST_H_

// What a Linux VST3 host does for a plug-in's editor, for tests: an X
// server of its own (Xvfb), a top-level window to embed the view in, the
// run loop and frame the view asks for, a component handler that records
// edits, and pointer input through the X server's test extension.

#include <sys/types.h>
#include <xcb/xcb.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "plugin/vst3/editing.h"
#include "plugin/vst3/view.h"

// The key `keysym` is on, as the server of `connection` maps its keys (0
// for none), and whether it takes Shift there.
xcb_keycode_t keycodeOf(xcb_connection_t* connection, xcb_keysym_t keysym,
                        bool& shifted);

// An Xvfb server on a display number it picks itself, with DISPLAY set to
// it for as long as it runs.
class VirtualDisplay {
 public:
  VirtualDisplay();
  VirtualDisplay(const VirtualDisplay&) = delete;
  VirtualDisplay& operator=(const VirtualDisplay&) = delete;
  ~VirtualDisplay();

  bool running() const { return number_ >= 0; }
  // ":N"
  std::string name() const;
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  int number_ = -1;
  std::string previousDisplay_;
  bool hadDisplay_ = false;
};

// The pixels of a window or picture, row by row, as 0xAARRGGBB words (a
// window's are opaque; a picture's colours are not premultiplied).
struct Image {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;

  std::uint32_t at(int x, int y) const { return pixels[y * width + x]; }
};

// How a host window holds the plug-in's window made in it.
enum class Embedding {
  // It only gives the parent: the plug-in maps its window.
  kParent,
  // As XEmbed embedders do: it takes the map requests of windows made in it
  // (SubstructureRedirect), reads their _XEMBED_INFO then and maps only a
  // window that asks to be mapped; it also honours their configure
  // requests. (Ardour 7.3 embeds in a GTK socket, which does the first.)
  kXembed,
};

// A window's _XEMBED_INFO property as read.
struct XembedInfo {
  bool present = false;
  bool typed = false;  // of type _XEMBED_INFO
  int format = 0;
  std::vector<std::uint32_t> values;
};

// A map request an XEmbed host took: the window, and its _XEMBED_INFO then.
struct MapRequest {
  std::uint32_t window;
  XembedInfo info;
};

// The _XEMBED messages of the protocol, as data32[1] gives them.
enum XembedMessage : std::uint32_t {
  kEmbeddedNotify = 0,
  kWindowActivate = 1,
  kWindowDeactivate = 2,
  kRequestFocus = 3,
  kFocusIn = 4,
  kFocusOut = 5,
  kFocusNext = 6,
  kFocusPrev = 7,
  kModalityOn = 10,
  kModalityOff = 11,
};

// A top-level window on a connection of the host's own, as a host opens
// one for a plug-in's editor, at (x, y) on the screen.
class HostWindow {
 public:
  HostWindow(int width, int height, Embedding embedding = Embedding::kParent,
             int x = 0, int y = 0);
  HostWindow(const HostWindow&) = delete;
  HostWindow& operator=(const HostWindow&) = delete;
  ~HostWindow();

  bool ok() const { return window_ != 0; }
  std::uint32_t id() const { return window_; }
  // The id as a host hands it to IPlugView::attached.
  void* parent() const;
  void resize(int width, int height);
  // The window's contents, the embedded view's included.
  Image capture();
  // The contents once `shows` holds of them, looked at again for at most
  // 2 s without running the plug-in's run loop: what the plug-in drew on a
  // connection of its own may reach the server after this one's request,
  // on a busy machine long after. The last look, whether or not it held.
  Image captureWhen(const std::function<bool(const Image&)>& shows);
  // Sizes of the windows the plug-in made inside this one.
  std::vector<std::pair<int, int>> childSizes();
  // The first window inside this one (the plug-in's), or 0.
  std::uint32_t child();

  // The _XEMBED_INFO property of `window`.
  XembedInfo xembedInfo(std::uint32_t window);
  // Handles the events that wait: map and configure requests of an XEmbed
  // host, and _XEMBED messages sent to this window.
  void handleEvents();
  const std::vector<MapRequest>& mapRequests() const { return mapRequests_; }
  // The data32 of the _XEMBED messages this window was sent, in order.
  std::vector<std::vector<std::uint32_t>>& xembedReceived() {
    return received_;
  }
  // Sends the plug-in's window an _XEMBED message (or, with `type`, a
  // client message of another type of that name).
  void sendXembed(std::uint32_t message, std::uint32_t detail = 0,
                  std::uint32_t data1 = 0, std::uint32_t data2 = 0,
                  const char* type = "_XEMBED");

  // What a host may do to the plug-in's window: unmap it, map it again,
  // move it into `other` (at its top left corner).
  void unmapChild();
  void mapChild();
  void moveChildTo(HostWindow& other);

  // Paints a rectangle of `rgb` into the plug-in's window over what it
  // drew, as a marker that stays until the plug-in draws there again.
  void markChild(int x, int y, int width, int height, std::uint32_t rgb);

  // Input through the X server's test extension, at a point of the window.
  void movePointer(int x, int y);
  void pressButton(int button);
  void releaseButton(int button);
  void holdShift(bool down);
  // Presses and releases the key of `keysym` (with Shift if only the
  // shifted column has it); types `text` key by key, "\n" as Return, "\t"
  // as Tab and "\x1b" as Escape.
  void pressKey(std::uint32_t keysym);
  void typeText(const std::string& text);
  // The window that has the X input focus now.
  std::uint32_t inputFocus();
  // Sets the X input focus to this window.
  void takeFocus();
  // Selects the key presses that reach this window; handleEvents records
  // their keycodes.
  void listenToKeys();
  std::vector<int>& keysReceived() { return keys_; }
  // Waits until the server has handled everything sent.
  void sync();

 private:
  std::uint32_t atom(const char* name);

  xcb_connection_t* connection_ = nullptr;
  xcb_window_t window_ = 0;
  xcb_window_t root_ = 0;
  std::vector<MapRequest> mapRequests_;
  std::vector<std::vector<std::uint32_t>> received_;
  std::vector<int> keys_;
};

// The host's run loop: the view's event handlers on file descriptors and
// its timers, run by pump() on the calling thread.
class TestRunLoop : public vst3::IRunLoop {
 public:
  TestRunLoop() = default;
  TestRunLoop(const TestRunLoop&) = delete;
  TestRunLoop& operator=(const TestRunLoop&) = delete;

  vst3::tresult queryInterface(const vst3::TUID iid, void** obj) override;
  std::uint32_t addRef() override { return ++references_; }
  std::uint32_t release() override { return --references_; }
  vst3::tresult registerEventHandler(vst3::IEventHandler* handler,
                                     int fd) override;
  vst3::tresult unregisterEventHandler(vst3::IEventHandler* handler) override;
  vst3::tresult registerTimer(vst3::ITimerHandler* handler,
                              vst3::uint64 milliseconds) override;
  vst3::tresult unregisterTimer(vst3::ITimerHandler* handler) override;

  // Runs handlers and timers for `milliseconds`.
  void pump(int milliseconds);
  // Whether pump() is inside a timer's onTimer, or a handler's onFDIsSet,
  // now.
  bool inTimer() const { return inTimer_ > 0; }
  bool inEventHandler() const { return inEventHandler_ > 0; }
  int handlerCount() const { return static_cast<int>(handlers_.size()); }
  int timerCount() const { return static_cast<int>(timers_.size()); }
  std::uint64_t timerInterval() const;
  // References held by others than the test.
  int references() const { return references_ - 1; }

 private:
  struct Handler {
    vst3::IEventHandler* handler;
    int fd;
  };
  struct Timer {
    vst3::ITimerHandler* handler;
    vst3::uint64 interval;
    double due;
  };
  std::vector<Handler> handlers_;
  std::vector<Timer> timers_;
  int references_ = 1;
  int inTimer_ = 0;
  int inEventHandler_ = 0;
};

// The frame a host gives its view: it offers `runLoop` (none when null)
// and records the sizes the view asks for.
class TestFrame : public vst3::IPlugFrame {
 public:
  TestFrame(TestRunLoop* runLoop, HostWindow* window)
      : runLoop_(runLoop), window_(window) {}
  TestFrame(const TestFrame&) = delete;
  TestFrame& operator=(const TestFrame&) = delete;

  vst3::tresult queryInterface(const vst3::TUID iid, void** obj) override;
  std::uint32_t addRef() override { return 1; }
  std::uint32_t release() override { return 1; }
  vst3::tresult resizeView(vst3::IPlugView* view,
                           vst3::ViewRect* newSize) override;

  const std::vector<vst3::ViewRect>& resizes() const { return resizes_; }
  // From now on, refuses every resize as a host may: the window stays as
  // it is and the view hears nothing.
  void refuseResizes() { refuse_ = true; }

 private:
  TestRunLoop* runLoop_;
  HostWindow* window_;
  std::vector<vst3::ViewRect> resizes_;
  bool refuse_ = false;
};

// The host's component handler: it records the edits it is told of, and
// each restartComponent with where it came from.
class EditRecorder : public vst3::IComponentHandler {
 public:
  struct Edit {
    char kind;  // 'b'egin, 'p'erform, 'e'nd
    vst3::ParamID id;
    double value;
  };
  // A restartComponent: its flags, how many edits were recorded before it,
  // and where it came from: the watched run loop's timer or one of its
  // event handlers, and how many of the host's own calls into the plug-in
  // (see HostCall) were under way.
  struct Restart {
    std::int32_t flags;
    std::size_t afterEdits;
    bool fromTimer;
    bool fromEventHandler;
    int hostCalls;
  };

  // Marks a call of the host's into the plug-in (setParamNormalized, say)
  // for as long as it lives: a host may hold a lock there that its
  // restartComponent takes too.
  class HostCall {
   public:
    explicit HostCall(EditRecorder& recorder) : recorder_(recorder) {
      ++recorder_.hostCalls_;
    }
    HostCall(const HostCall&) = delete;
    HostCall& operator=(const HostCall&) = delete;
    ~HostCall() { --recorder_.hostCalls_; }

   private:
    EditRecorder& recorder_;
  };

  EditRecorder() = default;
  EditRecorder(const EditRecorder&) = delete;
  EditRecorder& operator=(const EditRecorder&) = delete;

  vst3::tresult queryInterface(const vst3::TUID iid, void** obj) override;
  std::uint32_t addRef() override { return ++references_; }
  std::uint32_t release() override { return --references_; }
  vst3::tresult beginEdit(vst3::ParamID id) override;
  vst3::tresult performEdit(vst3::ParamID id,
                            vst3::ParamValue normalized) override;
  vst3::tresult endEdit(vst3::ParamID id) override;
  vst3::tresult restartComponent(std::int32_t flags) override;

  // The run loop whose timer and handlers restarts are told apart by.
  void watch(const TestRunLoop* runLoop) { runLoop_ = runLoop; }
  std::vector<Edit>& edits() { return edits_; }
  std::vector<Restart>& restarts() { return restarts_; }
  int references() const { return references_ - 1; }

 private:
  std::vector<Edit> edits_;
  std::vector<Restart> restarts_;
  const TestRunLoop* runLoop_ = nullptr;
  int hostCalls_ = 0;
  int references_ = 1;
};

// A PNG file's pixels, read with cairo; empty when it cannot be read.
Image readPng(const std::string& path);
// Writes `image` as a PNG file; false on failure.
bool writePng(const Image& image, const std::string& path);

// Open file descriptors of this process.
int openFileDescriptors();

#endif  // QUORVEL_TESTS_X11_HOST_H_
