/*
 * Plays the part of a plug-in host under test: a virtual X server, parent windows for the
 * plug-in's view, and the run loop, frame and component handler that the view calls back.
 * VirtualDisplay sets DISPLAY, which HostWindow reads when it connects, so the display must be
 * made first and outlive the windows. Nothing runs in the background: X events are answered in
 * handleEvents(), and timers and descriptors are served in pump(). EditRecorder notes what the run
 * loop was doing when a restart was requested. The PNG functions and the descriptor count stand
 * apart from these.
 */
#include "x11_host.h"

#include <cairo/cairo.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace {

// The steady clock does not jump when the system time is set, so due times stay valid.
double nowMs() {
  return std::chrono::duration<double, std::milli>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

// Starts Xvfb in a child process, reads the display number it picks from a pipe, and then points
// DISPLAY at it, keeping the old value for the destructor.
VirtualDisplay::VirtualDisplay() {
  int fds[2];
  // Close-on-exec keeps both ends out of Xvfb. If the exec fails, the child's exit closes them
  // just as well.
  if (pipe2(fds, O_CLOEXEC) != 0) return;
  pid_ = fork();
  if (pid_ == 0) {
    // A copy without close-on-exec, for Xvfb to write its number to.
    const int out = dup(fds[1]);
    const std::string fd = std::to_string(out);
    const int devNull = open("/dev/null", O_WRONLY);
    dup2(devNull, 1);
    dup2(devNull, 2);
    // Room for the panel at twice its size, and for a second host window
    // below the first.
    execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0",
           "2048x1600x24", "-nolisten", "tcp", "-noreset", nullptr);
    // Reached only when the exec fails. _exit skips the exit handlers and the buffered output that
    // the child copied from the test process.
    _exit(127);
  }
  // With the parent's copy of the writing end closed, read() reports the end of the pipe as soon
  // as the child is gone, instead of waiting out the timeout.
  close(fds[1]);
  if (pid_ < 0) {
    close(fds[0]);
    return;
  }
  std::string number;
  pollfd waiting{fds[0], POLLIN, 0};
  // The 20 seconds apply to each byte, not to the whole number. The loop also ends at the newline,
  // at the end of the pipe or on an error.
  while (poll(&waiting, 1, 20000) == 1) {
    char c;
    if (read(fds[0], &c, 1) != 1 || c == '\n') break;
    number += c;
  }
  close(fds[0]);
  // Without a number the server is unusable, so it is stopped and reaped here. A pid_ of -1 then
  // tells the destructor that there is nothing to undo.
  if (number.empty()) {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
    return;
  }
  number_ = std::stoi(number);
  const char* previous = std::getenv("DISPLAY");
  hadDisplay_ = previous != nullptr;
  // Copied before setenv, which may invalidate the pointer that getenv returned.
  if (hadDisplay_) previousDisplay_ = previous;
  setenv("DISPLAY", name().c_str(), 1);
}

VirtualDisplay::~VirtualDisplay() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  // Waits for the server to end, so that no zombie process is left.
  waitpid(pid_, nullptr, 0);
  if (number_ < 0) return;
  // A DISPLAY that was unset before is removed again rather than left empty.
  if (hadDisplay_) {
    setenv("DISPLAY", previousDisplay_.c_str(), 1);
  } else {
    unsetenv("DISPLAY");
  }
}

std::string VirtualDisplay::name() const {
  // Appended rather than ":" + ..., which gcc 12 warns of wrongly
  // (-Wrestrict).
  std::string name = ":";
  name += std::to_string(number_);
  return name;
}

HostWindow::HostWindow(int width, int height, Embedding embedding, int x,
                       int y) {
  connection_ = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(connection_)) return;
  xcb_screen_t* screen =
      xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
  root_ = screen->root;
  const xcb_window_t window = xcb_generate_id(connection_);
  // With the redirect selected, the server turns a child's own map and configure requests into
  // events for this window, and handleEvents() decides on them. Without it, children map and
  // resize themselves.
  const std::uint32_t events = embedding == Embedding::kXembed
                                   ? XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT |
                                         XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY
                                   : XCB_EVENT_MASK_NO_EVENT;
  // The values must follow the order of the mask bits: the background pixel comes before the event
  // mask.
  const std::uint32_t values[] = {screen->black_pixel, events};
  xcb_create_window(connection_, screen->root_depth, window, root_,
                    static_cast<std::int16_t>(x), static_cast<std::int16_t>(y),
                    width, height, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                    screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK,
                    values);
  xcb_map_window(connection_, window);
  // Set only after the window has been requested; the destructor destroys a window only when this
  // is not 0.
  window_ = window;
  sync();
}

HostWindow::~HostWindow() {
  if (window_ != 0) xcb_destroy_window(connection_, window_);
  xcb_disconnect(connection_);
}

void* HostWindow::parent() const {
  // The window id travels as the value of the pointer, which points at nothing and must not be
  // dereferenced.
  return reinterpret_cast<void*>(static_cast<std::uintptr_t>(window_));
}

void HostWindow::sync() {
  // A round trip: the reply comes only after the server has handled the requests sent before it on
  // this connection.
  std::free(xcb_get_input_focus_reply(
      connection_, xcb_get_input_focus(connection_), nullptr));
}

void HostWindow::resize(int width, int height) {
  const std::uint32_t size[] = {static_cast<std::uint32_t>(width),
                                static_cast<std::uint32_t>(height)};
  xcb_configure_window(connection_, window_,
                       XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT,
                       size);
  sync();
}

// Captures every 5 ms until `shows` accepts the image or 2 seconds have passed. The last capture
// is returned either way, so the caller still has to check it.
Image HostWindow::captureWhen(const std::function<bool(const Image&)>& shows) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  Image shown = capture();
  while (!shows(shown) && std::chrono::steady_clock::now() < end) {
    usleep(5000);
    shown = capture();
  }
  return shown;
}

Image HostWindow::capture() {
  Image image;
  xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(
      connection_, xcb_get_geometry(connection_, window_), nullptr);
  if (geometry == nullptr) return image;
  image.width = geometry->width;
  image.height = geometry->height;
  std::free(geometry);
  xcb_get_image_reply_t* reply = xcb_get_image_reply(
      connection_,
      xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, window_, 0, 0,
                    image.width, image.height, ~0u),
      nullptr);
  // A fresh Image rather than the one above, which already has a size but no pixels.
  if (reply == nullptr) return Image();
  const auto* data =
      reinterpret_cast<const std::uint32_t*>(xcb_get_image_data(reply));
  image.pixels.assign(data, data + image.width * image.height);
  // The top byte holds no colour, so it is set to opaque to make pixels comparable.
  for (std::uint32_t& p : image.pixels) p |= 0xFF000000u;
  std::free(reply);
  return image;
}

std::vector<std::pair<int, int>> HostWindow::childSizes() {
  std::vector<std::pair<int, int>> sizes;
  xcb_query_tree_reply_t* tree = xcb_query_tree_reply(
      connection_, xcb_query_tree(connection_, window_), nullptr);
  if (tree == nullptr) return sizes;
  const xcb_window_t* children = xcb_query_tree_children(tree);
  for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
    xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(
        connection_, xcb_get_geometry(connection_, children[i]), nullptr);
    // A child destroyed since the tree was read gives no reply and is left out.
    if (g != nullptr) sizes.emplace_back(g->width, g->height);
    std::free(g);
  }
  std::free(tree);
  return sizes;
}

// Returns the lowest child in stacking order, or 0 when there is none. The methods below that act
// on "the child" mean this one, so a second child under it would change their target.
std::uint32_t HostWindow::child() {
  xcb_query_tree_reply_t* tree = xcb_query_tree_reply(
      connection_, xcb_query_tree(connection_, window_), nullptr);
  if (tree == nullptr) return 0;
  const std::uint32_t first = xcb_query_tree_children_length(tree) > 0
                                  ? xcb_query_tree_children(tree)[0]
                                  : 0;
  std::free(tree);
  return first;
}

std::uint32_t HostWindow::atom(const char* name) {
  // The 0 asks the server to create the atom if it does not exist yet.
  xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
      connection_, xcb_intern_atom(connection_, 0, std::strlen(name), name),
      nullptr);
  const std::uint32_t found = reply == nullptr ? 0 : reply->atom;
  std::free(reply);
  return found;
}

XembedInfo HostWindow::xembedInfo(std::uint32_t window) {
  XembedInfo info;
  const std::uint32_t name = atom("_XEMBED_INFO");
  // Any type is accepted, so that a property stored with the wrong type is still reported, with
  // `typed` false.
  xcb_get_property_reply_t* reply =
      xcb_get_property_reply(connection_,
                             xcb_get_property(connection_, 0, window, name,
                                              XCB_GET_PROPERTY_TYPE_ANY, 0, 16),
                             nullptr);
  if (reply == nullptr) return info;
  // A reply also comes for a missing property; its type is then None.
  info.present = reply->type != XCB_ATOM_NONE;
  info.typed = reply->type == name;
  info.format = reply->format;
  if (reply->format == 32) {
    const auto* values =
        static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
    // The length is in bytes, so 8 bytes make 2 values.
    info.values.assign(values,
                       values + xcb_get_property_value_length(reply) / 4);
  }
  std::free(reply);
  return info;
}

// Handles the events that have arrived, without waiting for more. A test calls it again after each
// step of the client that should send something.
void HostWindow::handleEvents() {
  // This round trip also brings in the events that the server sent before its reply, so the loop
  // below finds them queued.
  const std::uint32_t xembed = atom("_XEMBED");
  while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
    // The top bit marks events sent by another client with SendEvent. Masked out, a client message
    // arriving as 161 is handled as 33.
    switch (event->response_type & 0x7F) {
      case XCB_MAP_REQUEST: {
        const auto* e = reinterpret_cast<xcb_map_request_event_t*>(event);
        // Read before the window is mapped, so the record shows the info as it was when the
        // request arrived.
        const XembedInfo info = xembedInfo(e->window);
        mapRequests_.push_back({e->window, info});
        // The window is mapped when its info asks for it; without the
        // info, it stays as it is.
        if (info.values.size() >= 2 && (info.values[1] & 1) != 0) {
          xcb_map_window(connection_, e->window);
        }
        break;
      }
      case XCB_CONFIGURE_REQUEST: {
        const auto* e = reinterpret_cast<xcb_configure_request_event_t*>(event);
        // Only the requested size is granted; a requested position is ignored. Width goes before
        // height, as in the mask.
        const std::uint32_t size[] = {e->width, e->height};
        xcb_configure_window(connection_, e->window,
                             XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT,
                             size);
        break;
      }
      case XCB_KEY_PRESS: {
        const auto* e = reinterpret_cast<xcb_key_press_event_t*>(event);
        // The detail is the keycode, not the keysym.
        keys_.push_back(e->detail);
        break;
      }
      case XCB_CLIENT_MESSAGE: {
        const auto* e = reinterpret_cast<xcb_client_message_event_t*>(event);
        if (e->type == xembed && e->format == 32) {
          // The five data words are copied, because the event is freed below.
          received_.emplace_back(e->data.data32, e->data.data32 + 5);
        }
        break;
      }
      default:
        break;
    }
    std::free(event);
  }
  // Sends the map and configure requests made above and waits until they have been carried out.
  sync();
}

// Sends the child a client message in the XEmbed layout: time, message, detail, data1, data2. The
// name in `type` becomes the message's atom, so other kinds of message can be sent too.
void HostWindow::sendXembed(std::uint32_t message, std::uint32_t detail,
                            std::uint32_t data1, std::uint32_t data2,
                            const char* type) {
  const std::uint32_t target = child();
  xcb_client_message_event_t event;
  std::memset(&event, 0, sizeof event);
  event.response_type = XCB_CLIENT_MESSAGE;
  event.format = 32;
  event.window = target;
  event.type = atom(type);
  event.data.data32[0] = XCB_CURRENT_TIME;
  event.data.data32[1] = message;
  event.data.data32[2] = detail;
  event.data.data32[3] = data1;
  event.data.data32[4] = data2;
  // With an empty event mask, the event goes to the client that created the target window.
  xcb_send_event(connection_, 0, target, XCB_EVENT_MASK_NO_EVENT,
                 reinterpret_cast<const char*>(&event));
  sync();
}

void HostWindow::unmapChild() {
  xcb_unmap_window(connection_, child());
  sync();
}

void HostWindow::mapChild() {
  // The redirect holds for other clients' requests only, so the host's own call maps the child
  // directly and causes no map request.
  xcb_map_window(connection_, child());
  sync();
}

void HostWindow::moveChildTo(HostWindow& other) {
  // Window ids are valid across the whole server, so the other host's window can be named on this
  // connection. The child lands in its top left corner.
  xcb_reparent_window(connection_, child(), other.window_, 0, 0);
  sync();
}

void HostWindow::markChild(int x, int y, int width, int height,
                           std::uint32_t rgb) {
  xcb_query_tree_reply_t* tree = xcb_query_tree_reply(
      connection_, xcb_query_tree(connection_, window_), nullptr);
  if (tree == nullptr) return;
  if (xcb_query_tree_children_length(tree) > 0) {
    const xcb_window_t child = xcb_query_tree_children(tree)[0];
    const xcb_gcontext_t gc = xcb_generate_id(connection_);
    // The colour is used as the pixel value as it stands. The rectangle goes straight into the
    // child's window, where it stays until something paints over it.
    xcb_create_gc(connection_, gc, child, XCB_GC_FOREGROUND, &rgb);
    const xcb_rectangle_t rect = {
        static_cast<std::int16_t>(x), static_cast<std::int16_t>(y),
        static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height)};
    xcb_poly_fill_rectangle(connection_, child, gc, 1, &rect);
    xcb_free_gc(connection_, gc);
  }
  std::free(tree);
  sync();
}

void HostWindow::movePointer(int x, int y) {
  // (x, y) is relative to this window, while a fake motion takes screen coordinates.
  xcb_translate_coordinates_reply_t* at = xcb_translate_coordinates_reply(
      connection_, xcb_translate_coordinates(connection_, window_, root_, x, y),
      nullptr);
  if (at == nullptr) return;
  xcb_test_fake_input(connection_, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME,
                      root_, at->dst_x, at->dst_y, 0);
  std::free(at);
  sync();
}

// Presses at the pointer's current place, so movePointer() comes first. Press and release are
// separate calls, which lets a test move the pointer between them to drag.
void HostWindow::pressButton(int button) {
  xcb_test_fake_input(connection_, XCB_BUTTON_PRESS, button, XCB_CURRENT_TIME,
                      XCB_NONE, 0, 0, 0);
  sync();
}

void HostWindow::releaseButton(int button) {
  xcb_test_fake_input(connection_, XCB_BUTTON_RELEASE, button, XCB_CURRENT_TIME,
                      XCB_NONE, 0, 0, 0);
  sync();
}

// Finds the key that gives `keysym`, or returns 0, which is no valid keycode. `shifted` is written
// only when a key is found, so the caller must initialise it.
xcb_keycode_t keycodeOf(xcb_connection_t* connection, xcb_keysym_t keysym,
                        bool& shifted) {
  const xcb_setup_t* setup = xcb_get_setup(connection);
  const int count = setup->max_keycode - setup->min_keycode + 1;
  xcb_get_keyboard_mapping_reply_t* mapping = xcb_get_keyboard_mapping_reply(
      connection,
      xcb_get_keyboard_mapping(connection, setup->min_keycode, count), nullptr);
  if (mapping == nullptr) return 0;
  const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(mapping);
  const int perKey = mapping->keysyms_per_keycode;
  xcb_keycode_t keycode = 0;
  // Column 0 holds what a key gives alone and column 1 what it gives with Shift. All keys are
  // tried in column 0 first, so a key that needs no Shift is preferred.
  for (int column = 0; column < 2 && column < perKey && keycode == 0;
       ++column) {
    for (int key = 0; key < count && keycode == 0; ++key) {
      // The table lists the keysyms key by key. With 7 per key and a lowest keycode of 8, entries
      // 210 and 211 are the two columns of keycode 38.
      if (syms[key * perKey + column] == keysym) {
        keycode = static_cast<xcb_keycode_t>(setup->min_keycode + key);
        shifted = column == 1;
      }
    }
  }
  std::free(mapping);
  return keycode;
}

void HostWindow::holdShift(bool down) {
  bool shifted = false;
  // 0xFFE1 is the left Shift key.
  const xcb_keycode_t keycode = keycodeOf(connection_, 0xFFE1, shifted);
  if (keycode == 0) return;
  xcb_test_fake_input(connection_, down ? XCB_KEY_PRESS : XCB_KEY_RELEASE,
                      keycode, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
  sync();
}

void HostWindow::pressKey(std::uint32_t keysym) {
  bool shifted = false;
  const xcb_keycode_t keycode = keycodeOf(connection_, keysym, shifted);
  if (keycode == 0) return;
  // Shift must be down before the key and stay down until its release, or the unshifted character
  // would be typed.
  if (shifted) holdShift(true);
  xcb_test_fake_input(connection_, XCB_KEY_PRESS, keycode, XCB_CURRENT_TIME,
                      XCB_NONE, 0, 0, 0);
  xcb_test_fake_input(connection_, XCB_KEY_RELEASE, keycode, XCB_CURRENT_TIME,
                      XCB_NONE, 0, 0, 0);
  if (shifted) holdShift(false);
  sync();
}

void HostWindow::typeText(const std::string& text) {
  for (char c : text) {
    // Return, Tab and Escape have keysyms of their own. Other characters use their Latin-1 code,
    // cast so that bytes above 127 are not sign-extended.
    const std::uint32_t keysym = c == '\n'     ? 0xFF0D
                                 : c == '\t'   ? 0xFF09
                                 : c == '\x1b' ? 0xFF1B
                                               : static_cast<unsigned char>(c);
    pressKey(keysym);
  }
}

std::uint32_t HostWindow::inputFocus() {
  xcb_get_input_focus_reply_t* reply = xcb_get_input_focus_reply(
      connection_, xcb_get_input_focus(connection_), nullptr);
  // 0 means either that no window has the focus or that there was no reply.
  const std::uint32_t focus = reply == nullptr ? 0 : reply->focus;
  std::free(reply);
  return focus;
}

void HostWindow::takeFocus() {
  // The server refuses the focus to a window that is not viewable. Should this window stop being
  // viewable later, the focus reverts to the pointer root.
  xcb_set_input_focus(connection_, XCB_INPUT_FOCUS_POINTER_ROOT, window_,
                      XCB_CURRENT_TIME);
  sync();
}

void HostWindow::listenToKeys() {
  xcb_get_window_attributes_reply_t* attributes =
      xcb_get_window_attributes_reply(
          connection_, xcb_get_window_attributes(connection_, window_),
          nullptr);
  if (attributes == nullptr) return;
  // Setting the mask replaces the old one, so key presses are added to what is already selected.
  // Otherwise an XEmbed host would lose its redirect.
  const std::uint32_t mask[] = {attributes->your_event_mask |
                                XCB_EVENT_MASK_KEY_PRESS};
  std::free(attributes);
  xcb_change_window_attributes(connection_, window_, XCB_CW_EVENT_MASK, mask);
  sync();
}

vst3::tresult TestRunLoop::queryInterface(const vst3::TUID iid, void** obj) {
  if (vst3::sameUid(iid, vst3::kIRunLoopIid) ||
      vst3::sameUid(iid, vst3::kFUnknownIid)) {
    *obj = this;
    addRef();
    return vst3::kResultOk;
  }
  *obj = nullptr;
  return vst3::kNoInterface;
}

vst3::tresult TestRunLoop::registerEventHandler(vst3::IEventHandler* handler,
                                                int fd) {
  if (handler == nullptr || fd < 0) return vst3::kInvalidArgument;
  handlers_.push_back({handler, fd});
  return vst3::kResultOk;
}

vst3::tresult TestRunLoop::unregisterEventHandler(
    vst3::IEventHandler* handler) {
  // Drops every entry of this handler, on whichever descriptors it was registered. A handler that
  // was not registered gets kInvalidArgument.
  const auto gone = std::remove_if(
      handlers_.begin(), handlers_.end(),
      [handler](const Handler& h) { return h.handler == handler; });
  if (gone == handlers_.end()) return vst3::kInvalidArgument;
  handlers_.erase(gone, handlers_.end());
  return vst3::kResultOk;
}

vst3::tresult TestRunLoop::registerTimer(vst3::ITimerHandler* handler,
                                         vst3::uint64 milliseconds) {
  if (handler == nullptr || milliseconds == 0) return vst3::kInvalidArgument;
  // The first call is due one full interval from now, not at once.
  timers_.push_back({handler, milliseconds, nowMs() + milliseconds});
  return vst3::kResultOk;
}

vst3::tresult TestRunLoop::unregisterTimer(vst3::ITimerHandler* handler) {
  const auto gone = std::remove_if(
      timers_.begin(), timers_.end(),
      [handler](const Timer& t) { return t.handler == handler; });
  if (gone == timers_.end()) return vst3::kInvalidArgument;
  timers_.erase(gone, timers_.end());
  return vst3::kResultOk;
}

std::uint64_t TestRunLoop::timerInterval() const {
  // Only the timer registered first is reported, and 0 stands for no timer.
  return timers_.empty() ? 0 : timers_.front().interval;
}

// Serves descriptors and timers on the calling thread until the time is up. Each round sleeps
// until a descriptor is ready, the next timer is due or the end is reached, then calls the
// handlers concerned.
void TestRunLoop::pump(int milliseconds) {
  const double end = nowMs() + milliseconds;
  for (;;) {
    const double now = nowMs();
    if (now >= end) return;
    double wake = end;
    for (const Timer& t : timers_) wake = std::min(wake, t.due);
    std::vector<pollfd> fds;
    for (const Handler& h : handlers_) fds.push_back({h.fd, POLLIN, 0});
    // Rounded up, so 2.3 ms waits 3; rounding down would wake too early and spin until the timer
    // is due. An overdue timer gives 0, since poll takes a negative timeout as no limit.
    const int wait = std::max(0, static_cast<int>(wake - now + 0.999));
    if (poll(fds.data(), fds.size(), wait) > 0) {
      for (const pollfd& p : fds) {
        if (p.revents == 0) continue;
        // Only a handler still registered for the descriptor is called.
        for (const Handler& h : std::vector<Handler>(handlers_)) {
          // The loop runs over a copy, because a handler may register or unregister others while
          // it is called.
          if (h.fd != p.fd) continue;
          // A count rather than a flag, so that it stays right if a handler calls pump() itself.
          ++inEventHandler_;
          h.handler->onFDIsSet(p.fd);
          --inEventHandler_;
        }
      }
    }
    const double after = nowMs();
    // Goes by index and checks the size each time, since onTimer may add or remove timers and so
    // invalidate iterators.
    for (size_t i = 0; i < timers_.size(); ++i) {
      if (timers_[i].due > after) continue;
      // Set before the call, after which index i may hold another timer. Counting from `after`
      // drops missed ticks: with an interval of 10 and a due time of 100, a round at 135 calls
      // once and sets 145.
      timers_[i].due = after + timers_[i].interval;
      ++inTimer_;
      timers_[i].handler->onTimer();
      --inTimer_;
    }
  }
}

vst3::tresult TestFrame::queryInterface(const vst3::TUID iid, void** obj) {
  if (vst3::sameUid(iid, vst3::kIPlugFrameIid) ||
      vst3::sameUid(iid, vst3::kFUnknownIid)) {
    *obj = this;
    return vst3::kResultOk;
  }
  // The plug-in reaches the run loop through its frame. A frame without one answers that the
  // interface is not supported.
  if (runLoop_ != nullptr && vst3::sameUid(iid, vst3::kIRunLoopIid)) {
    return runLoop_->queryInterface(iid, obj);
  }
  *obj = nullptr;
  return vst3::kNoInterface;
}

vst3::tresult TestFrame::resizeView(vst3::IPlugView* view,
                                    vst3::ViewRect* newSize) {
  // Recorded before the refusal, so that refused requests can be checked too.
  resizes_.push_back(*newSize);
  if (refuse_) return vst3::kResultFalse;
  // The window gets its new size before the view is told, so onSize runs with the parent already
  // resized. All of it happens inside the view's own call to resizeView.
  if (window_ != nullptr) {
    window_->resize(newSize->right - newSize->left,
                    newSize->bottom - newSize->top);
  }
  return view->onSize(newSize);
}

vst3::tresult EditRecorder::queryInterface(const vst3::TUID iid, void** obj) {
  if (vst3::sameUid(iid, vst3::kIComponentHandlerIid) ||
      vst3::sameUid(iid, vst3::kFUnknownIid)) {
    *obj = this;
    addRef();
    return vst3::kResultOk;
  }
  *obj = nullptr;
  return vst3::kNoInterface;
}

vst3::tresult EditRecorder::beginEdit(vst3::ParamID id) {
  // All three kinds go into one list, marked 'b', 'p' and 'e', which keeps their order across
  // parameters. Only 'p' carries a real value.
  edits_.push_back({'b', id, 0.0});
  return vst3::kResultOk;
}

vst3::tresult EditRecorder::performEdit(vst3::ParamID id,
                                        vst3::ParamValue normalized) {
  edits_.push_back({'p', id, normalized});
  return vst3::kResultOk;
}

vst3::tresult EditRecorder::endEdit(vst3::ParamID id) {
  edits_.push_back({'e', id, 0.0});
  return vst3::kResultOk;
}

vst3::tresult EditRecorder::restartComponent(std::int32_t flags) {
  // Besides the flags, this keeps how many edits came before and whether a timer or event handler
  // was running. Without a run loop both of the latter are false.
  restarts_.push_back(
      {flags, edits_.size(), runLoop_ != nullptr && runLoop_->inTimer(),
       runLoop_ != nullptr && runLoop_->inEventHandler(), hostCalls_});
  return vst3::kResultOk;
}

Image readPng(const std::string& path) {
  Image image;
  cairo_surface_t* surface = cairo_image_surface_create_from_png(path.c_str());
  if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS) {
    // Completes pending drawing, which cairo requires before its pixels are read directly.
    cairo_surface_flush(surface);
    image.width = cairo_image_surface_get_width(surface);
    image.height = cairo_image_surface_get_height(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const bool opaque =
        cairo_image_surface_get_format(surface) == CAIRO_FORMAT_RGB24;
    const unsigned char* data = cairo_image_surface_get_data(surface);
    for (int y = 0; y < image.height; ++y) {
      // Rows are `stride` bytes apart, which may be more than width * 4.
      const auto* row =
          reinterpret_cast<const std::uint32_t*>(data + y * stride);
      for (int x = 0; x < image.width; ++x) {
        std::uint32_t p = row[x];
        // The top byte of an RGB24 surface is undefined, so it is not read as alpha.
        const unsigned a = opaque ? 255 : p >> 24;
        if (a != 0 && a != 255) {  // undo cairo's premultiplication
          // Adding a / 2 rounds to the nearest value: 64 stored at alpha 128 gives (16320 + 64) /
          // 128 = 128. Alpha 0 never gets here, where it would divide by zero.
          const unsigned r = ((p >> 16 & 255) * 255 + a / 2) / a;
          const unsigned g = ((p >> 8 & 255) * 255 + a / 2) / a;
          const unsigned b = ((p & 255) * 255 + a / 2) / a;
          p = r << 16 | g << 8 | b;
        }
        image.pixels.push_back(a << 24 | (p & 0xFFFFFF));
      }
    }
  }
  cairo_surface_destroy(surface);
  return image;
}

bool writePng(const Image& image, const std::string& path) {
  cairo_surface_t* surface =
      cairo_image_surface_create(CAIRO_FORMAT_RGB24, image.width, image.height);
  unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  for (int y = 0; y < image.height; ++y) {
    // Copied row by row because cairo's rows may be padded while the image's are not. RGB24
    // ignores the top byte, so the alpha of the image is not written.
    std::memcpy(data + y * stride, &image.pixels[y * image.width],
                image.width * 4);
  }
  // Tells cairo that the pixels were changed behind its back.
  cairo_surface_mark_dirty(surface);
  const bool ok =
      cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(surface);
  return ok;
}

// The count includes the descriptor that the directory iterator itself holds open. That one is
// there on every call, so compare two counts rather than rely on one.
int openFileDescriptors() {
  int count = 0;
  for ([[maybe_unused]] const auto& entry :
       std::filesystem::directory_iterator("/proc/self/fd")) {
    ++count;
  }
  return count;
}
