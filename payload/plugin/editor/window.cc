#include "plugin/editor/window.h"

#include <cstdlib>
#include <cstring>

namespace quorvel {
namespace {

// The events the window takes: drawing, the pointer, and its own mapping
// and parent; and keys only while the panel's field is open.
constexpr std::uint32_t kEventMask =
    XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_BUTTON_PRESS |
    XCB_EVENT_MASK_BUTTON_RELEASE | XCB_EVENT_MASK_BUTTON_MOTION |
    XCB_EVENT_MASK_STRUCTURE_NOTIFY;
constexpr std::uint32_t kFieldEventMask = kEventMask | XCB_EVENT_MASK_KEY_PRESS;

// The XEmbed protocol: the window's _XEMBED_INFO (version, flags), and the
// _XEMBED messages, whose data32[1] is the message and data32[2] its
// detail.
constexpr std::uint32_t kXembedVersion = 0;
constexpr std::uint32_t kXembedMapped = 1 << 0;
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
// Details of kFocusIn: how the focus came in.
constexpr std::uint32_t kFocusFirst = 1;
constexpr std::uint32_t kFocusLast = 2;

Button buttonOf(xcb_button_t detail) { return static_cast<Button>(detail); }

bool shiftHeld(std::uint16_t state) {
  return (state & XCB_MOD_MASK_SHIFT) != 0;
}

// The key a keysym is to the panel's field, with the character for
// Key::kCharacter; false for keys the field has no use for (Shift, say).
bool keyOf(std::uint32_t keysym, Key& key, std::uint32_t& character) {
  struct Named {
    std::uint32_t keysym;
    Key key;
  };
  static constexpr Named kNamed[] = {
      {0xFF0D, Key::kEnter},  {0xFF8D, Key::kEnter},  {0xFF1B, Key::kEscape},
      {0xFF09, Key::kTab},    {0xFE20, Key::kTab},    {0xFF08, Key::kBackspace},
      {0xFFFF, Key::kDelete}, {0xFF9F, Key::kDelete}, {0xFF51, Key::kLeft},
      {0xFF96, Key::kLeft},   {0xFF53, Key::kRight},  {0xFF98, Key::kRight},
      {0xFF50, Key::kHome},   {0xFF95, Key::kHome},   {0xFF57, Key::kEnd},
      {0xFF9C, Key::kEnd},
  };
  for (const Named& named : kNamed) {
    if (named.keysym == keysym) {
      key = named.key;
      return true;
    }
  }
  key = Key::kCharacter;
  if (keysym >= 0xFFB0 && keysym <= 0xFFB9) {
    character = '0' + (keysym - 0xFFB0);
  } else if (keysym == 0xFFAE || keysym == 0xFFAC) {
    character = '.';
  } else if (keysym == 0xFFAD) {
    character = '-';
  } else if (keysym == 0xFFAB) {
    character = '+';
  } else if ((keysym >= 0x20 && keysym < 0x7F) ||
             (keysym >= 0xA0 && keysym <= 0xFF)) {
    // Latin-1 keysyms are their characters.
    character = keysym;
  } else {
    return false;
  }
  return true;
}

}  // namespace

bool EditorWindow::open(std::uint32_t parent, int width, int height) {
  close();
  connection_ = xcb_.connect(nullptr, nullptr);
  if (xcb_.connectionHasError(connection_)) {
    close();
    return false;
  }
  // The window takes the parent's depth and visual; cairo needs to know
  // that visual.
  xcb_get_window_attributes_reply_t* attributes = xcb_.getWindowAttributesReply(
      connection_, xcb_.getWindowAttributes(connection_, parent), nullptr);
  if (attributes == nullptr) {
    close();
    return false;
  }
  visual_ = findVisual(attributes->visual);
  std::free(attributes);
  if (visual_ == nullptr || !internAtoms()) {
    close();
    return false;
  }
  window_ = xcb_.generateId(connection_);
  const std::uint32_t values[] = {kEventMask};
  xcb_generic_error_t* error = xcb_.requestCheck(
      connection_, xcb_.createWindowChecked(
                       connection_, XCB_COPY_FROM_PARENT, window_, parent, 0, 0,
                       width, height, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                       XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, values));
  if (error != nullptr) {
    std::free(error);
    window_ = 0;
    close();
    return false;
  }
  if (!makeSurfaces(width, height)) {
    close();
    return false;
  }
  // An XEmbed host reads this before it maps the window, and maps it only
  // when it asks to be; a host that only gives a parent sees it mapped here.
  const std::uint32_t info[] = {kXembedVersion, kXembedMapped};
  xcb_.changeProperty(connection_, XCB_PROP_MODE_REPLACE, window_, xembedInfo_,
                      xembedInfo_, 32, 2, info);
  embedder_ = parent;
  xembedded_ = false;
  keyboard_ = false;
  previousFocus_ = XCB_NONE;
  shown_ = true;
  modal_ = false;
  xcb_.mapWindow(connection_, window_);
  xcb_.flush(connection_);
  return true;
}

xcb_visualtype_t* EditorWindow::findVisual(xcb_visualid_t id) const {
  for (xcb_screen_iterator_t screen =
           xcb_.setupRootsIterator(xcb_.getSetup(connection_));
       screen.rem > 0; xcb_.screenNext(&screen)) {
    for (xcb_depth_iterator_t depth =
             xcb_.screenAllowedDepthsIterator(screen.data);
         depth.rem > 0; xcb_.depthNext(&depth)) {
      for (xcb_visualtype_iterator_t visual =
               xcb_.depthVisualsIterator(depth.data);
           visual.rem > 0; xcb_.visualtypeNext(&visual)) {
        if (visual.data->visual_id == id) return visual.data;
      }
    }
  }
  return nullptr;
}

bool EditorWindow::internAtoms() {
  const char* const names[] = {"_XEMBED_INFO", "_XEMBED"};
  xcb_atom_t* const atoms[] = {&xembedInfo_, &xembed_};
  // Asked for together, then answered.
  xcb_intern_atom_cookie_t cookies[2];
  for (int i = 0; i < 2; ++i) {
    const auto length = static_cast<std::uint16_t>(std::strlen(names[i]));
    cookies[i] = xcb_.internAtom(connection_, 0, length, names[i]);
  }
  bool all = true;
  for (int i = 0; i < 2; ++i) {
    xcb_intern_atom_reply_t* reply =
        xcb_.internAtomReply(connection_, cookies[i], nullptr);
    *atoms[i] = reply == nullptr ? xcb_atom_t{XCB_ATOM_NONE} : reply->atom;
    all = all && *atoms[i] != XCB_ATOM_NONE;
    std::free(reply);
  }
  return all;
}

bool EditorWindow::makeSurfaces(int width, int height) {
  backBuffer_ = cairo_.imageSurfaceCreate(CAIRO_FORMAT_RGB24, width, height);
  windowSurface_ =
      cairo_.xcbSurfaceCreate(connection_, window_, visual_, width, height);
  if (cairo_.surfaceStatus(backBuffer_) != CAIRO_STATUS_SUCCESS ||
      cairo_.surfaceStatus(windowSurface_) != CAIRO_STATUS_SUCCESS) {
    dropSurfaces();
    return false;
  }
  return true;
}

void EditorWindow::dropSurfaces() {
  if (windowSurface_ != nullptr) {
    // cairo keeps what it knows of the connection until told it is done.
    cairo_.deviceFinish(cairo_.surfaceGetDevice(windowSurface_));
    cairo_.surfaceDestroy(windowSurface_);
    windowSurface_ = nullptr;
  }
  if (backBuffer_ != nullptr) {
    cairo_.surfaceDestroy(backBuffer_);
    backBuffer_ = nullptr;
  }
}

void EditorWindow::close() {
  dropSurfaces();
  if (connection_ == nullptr) return;
  if (window_ != 0) {
    xcb_.destroyWindow(connection_, window_);
    // A round trip, so that the window is gone when the host next looks.
    std::free(xcb_.getInputFocusReply(
        connection_, xcb_.getInputFocus(connection_), nullptr));
    window_ = 0;
  }
  xcb_.disconnect(connection_);
  connection_ = nullptr;
  visual_ = nullptr;
  embedder_ = 0;
  xembedded_ = keyboard_ = false;
}

int EditorWindow::fileDescriptor() const {
  return connection_ == nullptr ? -1 : xcb_.getFileDescriptor(connection_);
}

bool EditorWindow::takeEvents(Panel& panel) {
  if (connection_ == nullptr) return false;
  while (xcb_generic_event_t* event = xcb_.pollForEvent(connection_)) {
    switch (event->response_type & 0x7F) {
      case XCB_EXPOSE: {
        const auto* e = reinterpret_cast<xcb_expose_event_t*>(event);
        panel.markArea({e->x, e->y, e->width, e->height});
        break;
      }
      case XCB_BUTTON_PRESS: {
        const auto* e = reinterpret_cast<xcb_button_press_event_t*>(event);
        if (!modal_) {
          panel.press(e->event_x, e->event_y, buttonOf(e->detail),
                      shiftHeld(e->state), e->time);
        }
        break;
      }
      case XCB_MOTION_NOTIFY: {
        const auto* e = reinterpret_cast<xcb_motion_notify_event_t*>(event);
        panel.motion(e->event_x, e->event_y, shiftHeld(e->state));
        break;
      }
      case XCB_BUTTON_RELEASE: {
        const auto* e = reinterpret_cast<xcb_button_release_event_t*>(event);
        panel.release(buttonOf(e->detail));
        break;
      }
      case XCB_UNMAP_NOTIFY:
        // Hidden, or on its way to another parent. A drag in progress ends
        // here: the window would not see its button's release.
        shown_ = false;
        panel.cancelGesture();
        break;
      case XCB_MAP_NOTIFY:
        // Shown again: what changed meanwhile is still marked, and the
        // server sends the exposed areas.
        shown_ = true;
        break;
      case XCB_REPARENT_NOTIFY: {
        // XEmbed messages go to the new parent until an embedder says
        // otherwise.
        const auto* e = reinterpret_cast<xcb_reparent_notify_event_t*>(event);
        embedder_ = e->parent;
        break;
      }
      case XCB_CLIENT_MESSAGE:
        takeXembed(*reinterpret_cast<xcb_client_message_event_t*>(event),
                   panel);
        break;
      case XCB_KEY_PRESS:
        // Selected while the field is open; an XEmbed embedder also sends
        // the keys it has while the window has its focus.
        if (!modal_) {
          takeKey(*reinterpret_cast<xcb_key_press_event_t*>(event), panel);
        }
        break;
      default:
        break;
    }
    std::free(event);
  }
  followField(panel);
  return !xcb_.connectionHasError(connection_);
}

void EditorWindow::takeKey(const xcb_key_press_event_t& event, Panel& panel) {
  if (!panel.editing()) return;
  xcb_get_keyboard_mapping_reply_t* mapping = xcb_.getKeyboardMappingReply(
      connection_, xcb_.getKeyboardMapping(connection_, event.detail, 1),
      nullptr);
  if (mapping == nullptr) return;
  const xcb_keysym_t* keysyms = xcb_.getKeyboardMappingKeysyms(mapping);
  const int count = mapping->keysyms_per_keycode;
  const bool shift = shiftHeld(event.state);
  std::uint32_t keysym = count > 0 ? keysyms[0] : 0;
  if (shift && count > 1 && keysyms[1] != 0) keysym = keysyms[1];
  std::free(mapping);
  Key key;
  std::uint32_t character = 0;
  if (keyOf(keysym, key, character)) panel.key(key, character, shift);
}

void EditorWindow::selectEvents(std::uint32_t mask) {
  const std::uint32_t values[] = {mask};
  xcb_.changeWindowAttributes(connection_, window_, XCB_CW_EVENT_MASK, values);
}

void EditorWindow::followField(const Panel& panel) {
  if (connection_ == nullptr || panel.editing() == keyboard_) return;
  keyboard_ = panel.editing();
  if (keyboard_) {
    selectEvents(kFieldEventMask);
    if (xembedded_) {
      sendXembed(XCB_CURRENT_TIME, kRequestFocus);
    } else {
      xcb_get_input_focus_reply_t* focus = xcb_.getInputFocusReply(
          connection_, xcb_.getInputFocus(connection_), nullptr);
      previousFocus_ = focus == nullptr ? XCB_NONE : focus->focus;
      std::free(focus);
      xcb_.setInputFocus(connection_, XCB_INPUT_FOCUS_PARENT, window_,
                         XCB_CURRENT_TIME);
    }
  } else {
    selectEvents(kEventMask);
    if (xembedded_) {
      // The embedder's focus moves on, and its keys with it.
      sendXembed(XCB_CURRENT_TIME, kFocusNext);
    } else {
      // Back to the window that had it, if the focus is still here.
      xcb_get_input_focus_reply_t* focus = xcb_.getInputFocusReply(
          connection_, xcb_.getInputFocus(connection_), nullptr);
      const bool here = focus != nullptr && focus->focus == window_;
      std::free(focus);
      if (here) {
        const xcb_window_t back =
            previousFocus_ == XCB_NONE ? embedder_ : previousFocus_;
        xcb_.setInputFocus(connection_, XCB_INPUT_FOCUS_PARENT, back,
                           XCB_CURRENT_TIME);
      }
    }
    previousFocus_ = XCB_NONE;
  }
  xcb_.flush(connection_);
}

void EditorWindow::takeXembed(const xcb_client_message_event_t& event,
                              Panel& panel) {
  if (event.type != xembed_ || event.format != 32) return;
  const std::uint32_t* data = event.data.data32;
  switch (data[1]) {
    case kEmbeddedNotify:
      // data32[3] is the embedder's window, data32[4] its version.
      if (data[3] != 0) embedder_ = data[3];
      xembedded_ = true;
      break;
    case kWindowActivate:
    case kWindowDeactivate:
    case kFocusOut:
      // The panel looks the same whether or not the host's window is
      // active or has the focus; an open field stays open.
      break;
    case kFocusIn:
      // The focus came in by Tab or Shift+Tab: unless the panel's field is
      // open, nothing here takes keys, so it goes on to the host's next or
      // previous control and the keyboard stays the host's. Given any other
      // way, it is left.
      if (keyboard_) break;
      if (data[2] == kFocusFirst) sendXembed(data[0], kFocusNext);
      if (data[2] == kFocusLast) sendXembed(data[0], kFocusPrev);
      break;
    case kModalityOn:
      // The host shows a modal dialog: no edits until it has gone.
      modal_ = true;
      panel.cancelGesture();
      break;
    case kModalityOff:
      modal_ = false;
      break;
    default:
      // Messages for the embedder, and those this window does not know.
      break;
  }
}

void EditorWindow::sendXembed(std::uint32_t time, std::uint32_t message) {
  if (embedder_ == 0) return;
  xcb_client_message_event_t event;
  std::memset(&event, 0, sizeof event);
  event.response_type = XCB_CLIENT_MESSAGE;
  event.format = 32;
  event.window = embedder_;
  event.type = xembed_;
  event.data.data32[0] = time;
  event.data.data32[1] = message;
  xcb_.sendEvent(connection_, 0, embedder_, XCB_EVENT_MASK_NO_EVENT,
                 reinterpret_cast<const char*>(&event));
  xcb_.flush(connection_);
}

void EditorWindow::resize(int width, int height) {
  if (connection_ == nullptr) return;
  const std::uint32_t size[] = {static_cast<std::uint32_t>(width),
                                static_cast<std::uint32_t>(height)};
  xcb_.configureWindow(connection_, window_,
                       XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT,
                       size);
  cairo_.surfaceDestroy(backBuffer_);
  backBuffer_ = cairo_.imageSurfaceCreate(CAIRO_FORMAT_RGB24, width, height);
  cairo_.xcbSurfaceSetSize(windowSurface_, width, height);
  xcb_.flush(connection_);
}

void EditorWindow::present(Panel& panel, const Pictures& pictures) {
  DirtyRegion& dirty = panel.dirty();
  if (connection_ == nullptr || dirty.empty() || !shown_) return;
  cairo_t* back = cairo_.create(backBuffer_);
  for (int i = 0; i < dirty.count(); ++i) panel.draw(back, pictures, dirty[i]);
  cairo_.surfaceFlush(backBuffer_);
  // Each area goes to the server alone: with the whole back buffer as the
  // source, cairo would send all of it for every change.
  cairo_t* front = cairo_.create(windowSurface_);
  for (int i = 0; i < dirty.count(); ++i) {
    const PixelRect& r = dirty[i];
    cairo_surface_t* part = cairo_.surfaceCreateForRectangle(
        backBuffer_, r.x, r.y, r.width, r.height);
    cairo_.setSourceSurface(front, part, r.x, r.y);
    cairo_.rectangle(front, r.x, r.y, r.width, r.height);
    cairo_.fill(front);
    cairo_.surfaceDestroy(part);
  }
  cairo_.destroy(front);
  cairo_.destroy(back);
  cairo_.surfaceFlush(windowSurface_);
  xcb_.flush(connection_);
  dirty.clear();
}

}  // namespace quorvel
