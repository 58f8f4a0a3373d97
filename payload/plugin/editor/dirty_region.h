#ifndef QUORVEL_PLUGIN_EDITOR_DIRTY_REGION_H_
#define QUORVEL_PLUGIN_EDITOR_DIRTY_REGION_H_

namespace quorvel {

// A rectangle in device pixels.
struct PixelRect {
  int x;
  int y;
  int width;
  int height;
};

// Whether two rectangles share a pixel.
bool overlaps(const PixelRect& a, const PixelRect& b);

// The parts of the panel that need drawing again: a few rectangles, merged
// into one when there are more.
class DirtyRegion {
 public:
  void add(const PixelRect& rect);
  void clear() { count_ = 0; }
  bool empty() const { return count_ == 0; }
  int count() const { return count_; }
  const PixelRect& operator[](int index) const { return rects_[index]; }

 private:
  static constexpr int kMaxRects = 8;
  PixelRect rects_[kMaxRects];
  int count_ = 0;
};

}  // namespace quorvel

#endif  // QUORVEL_PLUGIN_EDITOR_DIRTY_REGION_H_
