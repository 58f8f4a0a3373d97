#ifndef QUORVEL_PLUGIN_EDITOR_WINDOW_H_
#define QUORVEL_PLUGIN_EDITOR_WINDOW_H_

#include <cstdint>

#include "plugin/editor/libraries.h"
#include "plugin/editor/panel.h"
#include "plugin/editor/pictures.h"

namespace quorvel {

// The editor's X11 window: a child of the host's window, on a connection to
// the X server of its own, showing the panel and handing it the pointer
// input, and the keys while the panel's text field is open. It speaks XEmbed to
// hosts that embed that way, and follows a host that hides it or moves it to
// another parent. All the editor does with the window system is here.
class EditorWindow {
 public:
  explicit EditorWindow(const EditorLibraries& libraries)
      : xcb_(libraries.xcb), cairo_(libraries.cairo) {}
  EditorWindow(const EditorWindow&) = delete;
  EditorWindow& operator=(const EditorWindow&) = delete;
  ~EditorWindow() { close(); }

  // Connects to the X server that DISPLAY names and makes a window of
  // `width` x `height` pixels in the window `parent`; false, with nothing
  // left open, when there is no server or no such parent.
  bool open(std::uint32_t parent, int width, int height);
  // Lets the window, its drawing surfaces and the connection go.
  void close();
  bool isOpen() const { return connection_ != nullptr; }

  // The connection's file descriptor, readable when events wait.
  int fileDescriptor() const;
  // Hands every event waiting to `panel`: pointer input, keys, and exposed
  // areas to draw; false once the connection has failed.
  bool takeEvents(Panel& panel);
  // Takes the keyboard while the panel's text field is open, and gives it
  // back when it closes: an embedder that speaks XEmbed is asked with
  // REQUEST_FOCUS (and handed it on with FOCUS_NEXT), otherwise the window
  // takes the X input focus and gives it back to the window that had it.
  // While no field is open the window selects no keys, so they reach the
  // host.
  void followField(const Panel& panel);
  // Gives the window a new size in pixels.
  void resize(int width, int height);
  // Draws the panel's dirty areas and shows them in the window.
  void present(Panel& panel, const Pictures& pictures);

 private:
  bool makeSurfaces(int width, int height);
  void dropSurfaces();
  xcb_visualtype_t* findVisual(xcb_visualid_t id) const;
  // Interns the atoms the window uses; false when the server answers not.
  bool internAtoms();
  void takeXembed(const xcb_client_message_event_t& event, Panel& panel);
  void sendXembed(std::uint32_t time, std::uint32_t message);
  void takeKey(const xcb_key_press_event_t& event, Panel& panel);
  void selectEvents(std::uint32_t mask);

  const XcbFunctions& xcb_;
  const CairoFunctions& cairo_;
  xcb_connection_t* connection_ = nullptr;
  xcb_window_t window_ = 0;
  xcb_visualtype_t* visual_ = nullptr;
  xcb_atom_t xembedInfo_ = 0;
  xcb_atom_t xembed_ = 0;
  // Where XEmbed messages go: the parent, or the embedder that said so.
  xcb_window_t embedder_ = 0;
  // An embedder said it speaks XEmbed (EMBEDDED_NOTIFY).
  bool xembedded_ = false;
  // The window holds the keyboard for the panel's field, and the window
  // that had the X input focus before it took it.
  bool keyboard_ = false;
  xcb_window_t previousFocus_ = XCB_NONE;
  // False while the host keeps the window unmapped: nothing is drawn, and
  // what needs drawing waits.
  bool shown_ = true;
  // True while the host shows a modal dialog: the panel takes no input.
  bool modal_ = false;
  // The panel is drawn here, then copied to the window's surface.
  cairo_surface_t* backBuffer_ = nullptr;
  cairo_surface_t* windowSurface_ = nullptr;
};

}  // namespace quorvel

#endif  // QUORVEL_PLUGIN_EDITOR_WINDOW_H_
