/*
 * Moves a lane on to its source's next usable point, at the block's start and after each point
 * taken.
 */
#include "plugin/engine/lane.h"

#include <cmath>

namespace quorvel {

void Lane::load() {
  const int last = offset_;
  pending_ = false;
  while (index_ < count_) {
    int offset = 0;
    double value = 0.0;
    if (!source_->point(index_++, offset, value) || std::isnan(value)) {
      continue;
    }
    const int end = samples_ > 0 ? samples_ - 1 : 0;
    // `last` is already within the block, so it can win: in 100 samples, 150 becomes 99, and a 50
    // after it 99 too.
    offset_ = offset < last ? last : offset > end ? end : offset;
    value_ = value < 0.0 ? 0.0 : value > 1.0 ? 1.0 : value;
    pending_ = true;
    return;
  }
}

}  // namespace quorvel
