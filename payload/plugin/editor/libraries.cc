/*
 * Opens libxcb and cairo at run time and fills one process-wide table with the addresses of their
 * functions. editorLibraries opens both through LibraryHandle, looks the names up into a local
 * table, and publishes that table only when everything was found. Until then the handles own the
 * libraries and close them on the way out, so a failed call leaves nothing behind and the next one
 * tries again.
 */
#include "plugin/editor/libraries.h"

#include <dlfcn.h>

#include <cstdlib>
#include <cstring>

namespace quorvel {
namespace {

// Holds usable pointers only once `loaded` is true. Neither is guarded by a lock, which is why
// calls must stay on one thread.
EditorLibraries libraries;
bool loaded = false;

// A library opened for the functions looked up in it; closed again unless
// kept.
class LibraryHandle {
 public:
  // A failed open is not reported here: handle_ stays null, and the caller asks opened().
  explicit LibraryHandle(const char* soname) {
    const char* folder = std::getenv(kLibraryFolderVariable);
    // An empty variable counts as unset, so the system's search path is used.
    if (folder == nullptr || folder[0] == '\0') {
      // RTLD_NOW resolves the library's own undefined functions here, so one that cannot work
      // fails at the open and not at some later call. RTLD_LOCAL keeps its symbols from being used
      // to resolve those of libraries loaded later.
      handle_ = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
      return;
    }
    char path[4096];
    const std::size_t length = std::strlen(folder);
    // The two ones are the slash and the terminator: "/opt/x" with "libxcb.so.1" needs 6 + 1 + 11
    // + 1 = 19 bytes. A path that does not fit is treated like a library that did not open.
    if (length + 1 + std::strlen(soname) + 1 > sizeof path) return;
    std::memcpy(path, folder, length);
    path[length] = '/';
    std::strcpy(path + length + 1, soname);
    handle_ = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  }
  // A copy would close the same handle a second time.
  LibraryHandle(const LibraryHandle&) = delete;
  LibraryHandle& operator=(const LibraryHandle&) = delete;
  ~LibraryHandle() {
    if (handle_ != nullptr) dlclose(handle_);
  }

  bool opened() const { return handle_ != nullptr; }

  // Sets `function` to the library's `name`; false when it has none.
  template <typename Function>
  bool find(Function& function, const char* name) {
    // Call this only after opened() has said true: with glibc a null handle means the default
    // search, which could find the name in some other library of the process.
    function = reinterpret_cast<Function>(dlsym(handle_, name));
    return function != nullptr;
  }

  // Keeps the library loaded after this handle goes.
  void keep() { handle_ = nullptr; }

 private:
  // Null when there is nothing to close: the library did not open, or keep() has let go of it.
  void* handle_ = nullptr;
};

// The chain stops at the first name that is missing and leaves the pointers after it unset, so on
// false nothing in `f` may be used.
bool findXcb(LibraryHandle& lib, XcbFunctions& f) {
  return lib.find(f.connect, "xcb_connect") &&
         lib.find(f.disconnect, "xcb_disconnect") &&
         lib.find(f.connectionHasError, "xcb_connection_has_error") &&
         lib.find(f.getFileDescriptor, "xcb_get_file_descriptor") &&
         lib.find(f.getSetup, "xcb_get_setup") &&
         lib.find(f.setupRootsIterator, "xcb_setup_roots_iterator") &&
         lib.find(f.screenNext, "xcb_screen_next") &&
         lib.find(f.screenAllowedDepthsIterator,
                  "xcb_screen_allowed_depths_iterator") &&
         lib.find(f.depthNext, "xcb_depth_next") &&
         lib.find(f.depthVisualsIterator, "xcb_depth_visuals_iterator") &&
         lib.find(f.visualtypeNext, "xcb_visualtype_next") &&
         lib.find(f.generateId, "xcb_generate_id") &&
         lib.find(f.createWindowChecked, "xcb_create_window_checked") &&
         lib.find(f.requestCheck, "xcb_request_check") &&
         lib.find(f.mapWindow, "xcb_map_window") &&
         lib.find(f.destroyWindow, "xcb_destroy_window") &&
         lib.find(f.configureWindow, "xcb_configure_window") &&
         lib.find(f.getWindowAttributes, "xcb_get_window_attributes") &&
         lib.find(f.getWindowAttributesReply,
                  "xcb_get_window_attributes_reply") &&
         lib.find(f.getInputFocus, "xcb_get_input_focus") &&
         lib.find(f.getInputFocusReply, "xcb_get_input_focus_reply") &&
         lib.find(f.flush, "xcb_flush") &&
         lib.find(f.pollForEvent, "xcb_poll_for_event") &&
         lib.find(f.internAtom, "xcb_intern_atom") &&
         lib.find(f.internAtomReply, "xcb_intern_atom_reply") &&
         lib.find(f.changeProperty, "xcb_change_property") &&
         lib.find(f.sendEvent, "xcb_send_event") &&
         lib.find(f.changeWindowAttributes, "xcb_change_window_attributes") &&
         lib.find(f.setInputFocus, "xcb_set_input_focus") &&
         lib.find(f.getKeyboardMapping, "xcb_get_keyboard_mapping") &&
         lib.find(f.getKeyboardMappingReply,
                  "xcb_get_keyboard_mapping_reply") &&
         lib.find(f.getKeyboardMappingKeysyms,
                  "xcb_get_keyboard_mapping_keysyms");
}

// Stops at the first missing name as findXcb does. A cairo built without its XCB backend lacks
// cairo_xcb_surface_create and so counts as not found.
bool findCairo(LibraryHandle& lib, CairoFunctions& f) {
  return lib.find(f.imageSurfaceCreate, "cairo_image_surface_create") &&
         lib.find(f.imageSurfaceCreateFromPng,
                  "cairo_image_surface_create_from_png") &&
         lib.find(f.imageSurfaceGetWidth, "cairo_image_surface_get_width") &&
         lib.find(f.imageSurfaceGetHeight, "cairo_image_surface_get_height") &&
         lib.find(f.xcbSurfaceCreate, "cairo_xcb_surface_create") &&
         lib.find(f.xcbSurfaceSetSize, "cairo_xcb_surface_set_size") &&
         lib.find(f.surfaceCreateForRectangle,
                  "cairo_surface_create_for_rectangle") &&
         lib.find(f.surfaceStatus, "cairo_surface_status") &&
         lib.find(f.surfaceFlush, "cairo_surface_flush") &&
         lib.find(f.surfaceGetDevice, "cairo_surface_get_device") &&
         lib.find(f.surfaceDestroy, "cairo_surface_destroy") &&
         lib.find(f.deviceFinish, "cairo_device_finish") &&
         lib.find(f.create, "cairo_create") &&
         lib.find(f.destroy, "cairo_destroy") &&
         lib.find(f.status, "cairo_status") && lib.find(f.save, "cairo_save") &&
         lib.find(f.restore, "cairo_restore") &&
         lib.find(f.translate, "cairo_translate") &&
         lib.find(f.scale, "cairo_scale") &&
         lib.find(f.rotate, "cairo_rotate") &&
         lib.find(f.newPath, "cairo_new_path") &&
         lib.find(f.moveTo, "cairo_move_to") &&
         lib.find(f.lineTo, "cairo_line_to") && lib.find(f.arc, "cairo_arc") &&
         lib.find(f.closePath, "cairo_close_path") &&
         lib.find(f.rectangle, "cairo_rectangle") &&
         lib.find(f.clip, "cairo_clip") && lib.find(f.fill, "cairo_fill") &&
         lib.find(f.paint, "cairo_paint") &&
         lib.find(f.stroke, "cairo_stroke") &&
         lib.find(f.setSourceRgb, "cairo_set_source_rgb") &&
         lib.find(f.setSourceSurface, "cairo_set_source_surface") &&
         lib.find(f.getSource, "cairo_get_source") &&
         lib.find(f.patternSetFilter, "cairo_pattern_set_filter") &&
         lib.find(f.setOperator, "cairo_set_operator") &&
         lib.find(f.setLineWidth, "cairo_set_line_width") &&
         lib.find(f.setLineCap, "cairo_set_line_cap") &&
         lib.find(f.setLineJoin, "cairo_set_line_join");
}

}  // namespace

const EditorLibraries* editorLibraries() {
  if (loaded) return &libraries;
  LibraryHandle xcb(kXcbLibrary);
  LibraryHandle cairo(kCairoLibrary);
  // Filled apart from `libraries`, so that a lookup that fails halfway never shows in the shared
  // table.
  EditorLibraries found;
  if (!xcb.opened() || !cairo.opened() || !findXcb(xcb, found.xcb) ||
      !findCairo(cairo, found.cairo)) {
    // The destructors close whichever library did open, and `loaded` stays false.
    return nullptr;
  }
  // Both must be kept before the return, or the destructors would close the libraries that the
  // table's pointers lead into.
  xcb.keep();
  cairo.keep();
  libraries = found;
  loaded = true;
  return &libraries;
}

}  // namespace quorvel
