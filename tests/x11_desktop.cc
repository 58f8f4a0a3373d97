/*
 * Finds, reads and drives the windows of other programs over an XCB connection of its own. Windows
 * are looked up by walking the tree down from the root, and the ids found are then given to
 * geometry(), selectsKeys() or capture(). Input goes to the server as fake events, each followed
 * by sync() so that it is handled before the next is sent. The connection stays null when no
 * server answers, so ok() must hold before anything else is called. Replies from xcb are allocated
 * with malloc and are freed here.
 */
#include "x11_desktop.h"

#include <xcb/xtest.h>

#include <cstdlib>

Desktop::Desktop() {
  xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
  // xcb_connect returns an object even when it fails, and that object still has to be released.
  if (xcb_connection_has_error(connection)) {
    xcb_disconnect(connection);
    return;
  }
  connection_ = connection;
  root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
}

Desktop::~Desktop() {
  if (connection_ != nullptr) xcb_disconnect(connection_);
}

void Desktop::sync() {
  // The server handles one client's requests in order, so the reply to this small one shows that
  // those before it are done. The reply itself is of no interest.
  std::free(xcb_get_input_focus_reply(
      connection_, xcb_get_input_focus(connection_), nullptr));
}

namespace {

// Whether `window` is mapped and all its ancestors are.
bool isViewable(xcb_connection_t* connection, xcb_window_t window) {
  xcb_get_window_attributes_reply_t* attributes =
      xcb_get_window_attributes_reply(
          connection, xcb_get_window_attributes(connection, window), nullptr);
  // The server reports VIEWABLE only when the ancestors are mapped too, so they need no check of
  // their own. A window that has gone gives no reply and counts as not viewable.
  const bool viewable =
      attributes != nullptr && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
  std::free(attributes);
  return viewable;
}

}  // namespace

std::uint32_t Desktop::topLevelNamed(const std::string& part) {
  xcb_query_tree_reply_t* tree = xcb_query_tree_reply(
      connection_, xcb_query_tree(connection_, root_), nullptr);
  if (tree == nullptr) return 0;
  // Children come bottom to top in stacking order, so of several matches the lowest window is
  // returned.
  const xcb_window_t* windows = xcb_query_tree_children(tree);
  const int count = xcb_query_tree_children_length(tree);
  std::uint32_t found = 0;
  for (int i = 0; i < count && found == 0; ++i) {
    if (!isViewable(connection_, windows[i])) continue;
    xcb_get_property_reply_t* name = xcb_get_property_reply(
        connection_,
        xcb_get_property(connection_, 0, windows[i], XCB_ATOM_WM_NAME,
                         XCB_GET_PROPERTY_TYPE_ANY, 0, 256),
        nullptr);
    if (name != nullptr) {
      // The property value has no terminating zero, so its length must be given.
      const std::string text(
          static_cast<const char*>(xcb_get_property_value(name)),
          xcb_get_property_value_length(name));
      if (text.find(part) != std::string::npos) found = windows[i];
      std::free(name);
    }
  }
  std::free(tree);
  return found;
}

std::vector<std::uint32_t> Desktop::descendants(std::uint32_t window) {
  std::vector<std::uint32_t> found;
  xcb_query_tree_reply_t* tree = xcb_query_tree_reply(
      connection_, xcb_query_tree(connection_, window), nullptr);
  if (tree == nullptr) return found;
  const xcb_window_t* windows = xcb_query_tree_children(tree);
  const int count = xcb_query_tree_children_length(tree);
  for (int i = 0; i < count; ++i) {
    if (!isViewable(connection_, windows[i])) continue;
    found.push_back(windows[i]);
    // A window comes before its own descendants: for A holding A1, then B, the result is A, A1, B.
    // An unmapped window is skipped with its whole subtree, where nothing can be viewable.
    for (std::uint32_t inner : descendants(windows[i])) found.push_back(inner);
  }
  std::free(tree);
  return found;
}

Geometry Desktop::geometry(std::uint32_t window) {
  Geometry where;
  xcb_get_geometry_reply_t* size = xcb_get_geometry_reply(
      connection_, xcb_get_geometry(connection_, window), nullptr);
  if (size == nullptr) return where;
  // The position in the geometry reply is relative to the parent, so the window's own (0, 0) is
  // translated to the root instead.
  xcb_translate_coordinates_reply_t* at = xcb_translate_coordinates_reply(
      connection_, xcb_translate_coordinates(connection_, window, root_, 0, 0),
      nullptr);
  if (at != nullptr) {
    where = {at->dst_x, at->dst_y, size->width, size->height};
    std::free(at);
  }
  std::free(size);
  return where;
}

bool Desktop::selectsKeys(std::uint32_t window) {
  xcb_get_window_attributes_reply_t* attributes =
      xcb_get_window_attributes_reply(
          connection_, xcb_get_window_attributes(connection_, window), nullptr);
  if (attributes == nullptr) return false;
  // all_event_masks joins the selections of all clients; your_event_mask would show only this
  // connection's.
  const bool keys =
      (attributes->all_event_masks & XCB_EVENT_MASK_KEY_PRESS) != 0;
  std::free(attributes);
  return keys;
}

Image Desktop::capture(std::uint32_t window) {
  Image image;
  const Geometry where = geometry(window);
  // An X window is at least 1 pixel wide, so a width of 0 means that geometry() failed.
  if (where.width == 0) return image;
  xcb_get_image_reply_t* reply = xcb_get_image_reply(
      connection_,
      xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0, 0,
                    where.width, where.height, ~0u),
      nullptr);
  if (reply == nullptr) return image;
  const auto* data =
      reinterpret_cast<const std::uint32_t*>(xcb_get_image_data(reply));
  image.width = where.width;
  image.height = where.height;
  image.pixels.assign(data, data + image.width * image.height);
  // The top byte carries no colour, so it is made opaque to let images compare equal: 0x00336699
  // becomes 0xFF336699.
  for (std::uint32_t& p : image.pixels) p |= 0xFF000000u;
  std::free(reply);
  return image;
}

void Desktop::click(int x, int y) {
  // The pointer moves first, because a button event carries no position and lands wherever the
  // pointer is.
  xcb_test_fake_input(connection_, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME,
                      root_, x, y, 0);
  sync();
  xcb_test_fake_input(connection_, XCB_BUTTON_PRESS, 1, XCB_CURRENT_TIME,
                      XCB_NONE, 0, 0, 0);
  sync();
  xcb_test_fake_input(connection_, XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME,
                      XCB_NONE, 0, 0, 0);
  sync();
}

void Desktop::key(int keycode, bool down) {
  xcb_test_fake_input(connection_, down ? XCB_KEY_PRESS : XCB_KEY_RELEASE,
                      keycode, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
  sync();
}

void Desktop::pressKey(std::uint32_t keysym, bool control) {
  bool shifted = false;
  bool unused = false;
  const int keycode = keycodeOf(connection_, keysym, shifted);
  const int shift = keycodeOf(connection_, 0xFFE1, unused);       // Shift_L
  const int controlKey = keycodeOf(connection_, 0xFFE3, unused);  // Control_L
  // 0 means that no key gives this keysym; nothing is pressed then, not even a modifier.
  if (keycode == 0) return;
  // Modifiers go down before the key and come up after it, in reverse order.
  if (control) key(controlKey, true);
  if (shifted) key(shift, true);
  key(keycode, true);
  key(keycode, false);
  if (shifted) key(shift, false);
  if (control) key(controlKey, false);
}

void Desktop::typeText(const std::string& text) {
  for (char c : text) {
    // Latin-1 characters have their own code as keysym, so 'A' is 0x41. The cast keeps a byte
    // above 127 from being sign-extended into another keysym.
    pressKey(c == '\n' ? 0xFF0D : static_cast<unsigned char>(c));
  }
}
