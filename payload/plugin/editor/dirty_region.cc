/*
 * Keeps the list of areas to redraw short: a stored rectangle grows when a new one overlaps it,
 * and all fold into one when no slot is left.
 */
#include "plugin/editor/dirty_region.h"

namespace quorvel {
namespace {

PixelRect unite(const PixelRect& a, const PixelRect& b) {
  const int left = a.x < b.x ? a.x : b.x;
  const int top = a.y < b.y ? a.y : b.y;
  const int right =
      a.x + a.width > b.x + b.width ? a.x + a.width : b.x + b.width;
  const int bottom =
      a.y + a.height > b.y + b.height ? a.y + a.height : b.y + b.height;
  return {left, top, right - left, bottom - top};
}

}  // namespace

void DirtyRegion::add(const PixelRect& rect) {
  if (rect.width <= 0 || rect.height <= 0) return;
  for (int i = 0; i < count_; ++i) {
    if (overlaps(rects_[i], rect)) {
      // The grown rectangle is not checked against the rest, so stored rectangles may overlap each
      // other.
      rects_[i] = unite(rects_[i], rect);
      return;
    }
  }
  if (count_ < kMaxRects) {
    rects_[count_++] = rect;
    return;
  }
  for (int i = 1; i < count_; ++i) rects_[0] = unite(rects_[0], rects_[i]);
  rects_[0] = unite(rects_[0], rect);
  count_ = 1;
}

bool overlaps(const PixelRect& a, const PixelRect& b) {
  // Strict, so rectangles that merely touch do not overlap: x 0 with width 10, and x 10.
  return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height &&
         b.y < a.y + a.height;
}

}  // namespace quorvel
