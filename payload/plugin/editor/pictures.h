#ifndef QUORVEL_PLUGIN_EDITOR_PICTURES_H_
#define QUORVEL_PLUGIN_EDITOR_PICTURES_H_

#include "plugin/editor/layout.h"
#include "plugin/editor/libraries.h"

namespace quorvel {

// The bundle's pictures at one scale, loaded from its PNG files with cairo.
// A picture that is missing, damaged or not the size the layout says is
// left out, and the panel draws a plain shape in its place.
class Pictures {
 public:
  explicit Pictures(const CairoFunctions& cairo) : cairo_(cairo) {}
  Pictures(const Pictures&) = delete;
  Pictures& operator=(const Pictures&) = delete;
  ~Pictures() { clear(); }

  // Loads every picture from `folder` at `scale`: 1 for the plain files,
  // 2 for the _2x ones.
  void load(const char* folder, int scale);
  // Lets every picture go.
  void clear();

  // The picture at its pixel size, or null when it is left out.
  cairo_surface_t* get(layout::Picture picture) const;
  // Pixels of a loaded picture per panel unit.
  int scale() const { return scale_; }

 private:
  const CairoFunctions& cairo_;
  cairo_surface_t* surfaces_[layout::kPictureCount] = {};
  int scale_ = 1;
};

// The bundle's Resources folder, found from the path of the loaded module
// (Contents/x86_64-linux/Quorvel_1_1.so beside Contents/Resources), into
// `folder` of `size` bytes; false when the path cannot be had.
bool findResourcesFolder(char* folder, int size);

}  // namespace quorvel

#endif  // QUORVEL_PLUGIN_EDITOR_PICTURES_H_
