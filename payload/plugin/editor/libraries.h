#ifndef QUORVEL_PLUGIN_EDITOR_LIBRARIES_H_
#define QUORVEL_PLUGIN_EDITOR_LIBRARIES_H_

// The system's headers give the types and prototypes; the functions
// themselves come through the tables below, so the module does not link
// these libraries.
#include <cairo/cairo-xcb.h>
#include <cairo/cairo.h>
#include <xcb/xcb.h>

namespace quorvel {

// The functions of libxcb the editor calls.
struct XcbFunctions {
  decltype(&::xcb_connect) connect;
  decltype(&::xcb_disconnect) disconnect;
  decltype(&::xcb_connection_has_error) connectionHasError;
  decltype(&::xcb_get_file_descriptor) getFileDescriptor;
  decltype(&::xcb_get_setup) getSetup;
  decltype(&::xcb_setup_roots_iterator) setupRootsIterator;
  decltype(&::xcb_screen_next) screenNext;
  decltype(&::xcb_screen_allowed_depths_iterator) screenAllowedDepthsIterator;
  decltype(&::xcb_depth_next) depthNext;
  decltype(&::xcb_depth_visuals_iterator) depthVisualsIterator;
  decltype(&::xcb_visualtype_next) visualtypeNext;
  decltype(&::xcb_generate_id) generateId;
  decltype(&::xcb_create_window_checked) createWindowChecked;
  decltype(&::xcb_request_check) requestCheck;
  decltype(&::xcb_map_window) mapWindow;
  decltype(&::xcb_destroy_window) destroyWindow;
  decltype(&::xcb_configure_window) configureWindow;
  decltype(&::xcb_get_window_attributes) getWindowAttributes;
  decltype(&::xcb_get_window_attributes_reply) getWindowAttributesReply;
  decltype(&::xcb_get_input_focus) getInputFocus;
  decltype(&::xcb_get_input_focus_reply) getInputFocusReply;
  decltype(&::xcb_flush) flush;
  decltype(&::xcb_poll_for_event) pollForEvent;
  decltype(&::xcb_intern_atom) internAtom;
  decltype(&::xcb_intern_atom_reply) internAtomReply;
  decltype(&::xcb_change_property) changeProperty;
  decltype(&::xcb_send_event) sendEvent;
  decltype(&::xcb_change_window_attributes) changeWindowAttributes;
  decltype(&::xcb_set_input_focus) setInputFocus;
  decltype(&::xcb_get_keyboard_mapping) getKeyboardMapping;
  decltype(&::xcb_get_keyboard_mapping_reply) getKeyboardMappingReply;
  decltype(&::xcb_get_keyboard_mapping_keysyms) getKeyboardMappingKeysyms;
};

// The functions of cairo the editor calls.
struct CairoFunctions {
  decltype(&::cairo_image_surface_create) imageSurfaceCreate;
  decltype(&::cairo_image_surface_create_from_png) imageSurfaceCreateFromPng;
  decltype(&::cairo_image_surface_get_width) imageSurfaceGetWidth;
  decltype(&::cairo_image_surface_get_height) imageSurfaceGetHeight;
  decltype(&::cairo_xcb_surface_create) xcbSurfaceCreate;
  decltype(&::cairo_xcb_surface_set_size) xcbSurfaceSetSize;
  decltype(&::cairo_surface_create_for_rectangle) surfaceCreateForRectangle;
  decltype(&::cairo_surface_status) surfaceStatus;
  decltype(&::cairo_surface_flush) surfaceFlush;
  decltype(&::cairo_surface_get_device) surfaceGetDevice;
  decltype(&::cairo_surface_destroy) surfaceDestroy;
  decltype(&::cairo_device_finish) deviceFinish;
  decltype(&::cairo_create) create;
  decltype(&::cairo_destroy) destroy;
  decltype(&::cairo_status) status;
  decltype(&::cairo_save) save;
  decltype(&::cairo_restore) restore;
  decltype(&::cairo_translate) translate;
  decltype(&::cairo_scale) scale;
  decltype(&::cairo_rotate) rotate;
  decltype(&::cairo_new_path) newPath;
  decltype(&::cairo_move_to) moveTo;
  decltype(&::cairo_line_to) lineTo;
  decltype(&::cairo_arc) arc;
  decltype(&::cairo_close_path) closePath;
  decltype(&::cairo_rectangle) rectangle;
  decltype(&::cairo_clip) clip;
  decltype(&::cairo_fill) fill;
  decltype(&::cairo_paint) paint;
  decltype(&::cairo_stroke) stroke;
  decltype(&::cairo_set_source_rgb) setSourceRgb;
  decltype(&::cairo_set_source_surface) setSourceSurface;
  decltype(&::cairo_get_source) getSource;
  decltype(&::cairo_pattern_set_filter) patternSetFilter;
  decltype(&::cairo_set_operator) setOperator;
  decltype(&::cairo_set_line_width) setLineWidth;
  decltype(&::cairo_set_line_cap) setLineCap;
  decltype(&::cairo_set_line_join) setLineJoin;
};

// Both libraries, as the editor reaches them.
struct EditorLibraries {
  XcbFunctions xcb;
  CairoFunctions cairo;
};

// The sonames tried, and the environment variable naming a folder to load
// them from instead of the system's search path (for an installation of
// them elsewhere, and for tests that make loading fail).
constexpr char kXcbLibrary[] = "libxcb.so.1";
constexpr char kCairoLibrary[] = "libcairo.so.2";
constexpr char kLibraryFolderVariable[] = "QUORVEL_EDITOR_LIBRARY_PATH";

// Loads both libraries on the first call that finds them and every function
// above, and keeps them for the life of the process; null (with nothing
// kept) while any is missing. Called on the host's UI thread only.
const EditorLibraries* editorLibraries();

}  // namespace quorvel

#endif  // QUORVEL_PLUGIN_EDITOR_LIBRARIES_H_
