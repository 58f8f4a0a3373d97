#include "follower.h"

#include <cmath>

namespace quorvel {

void Follower::snap(double value) {
  value_ = from_ = target_ = value;
  slope_ = 0.0;
  length_ = done_ = 0;
  onPath_ = true;
}

void Follower::reach(double value) {
  from_ = target_ = value;
  slope_ = 0.0;
  length_ = done_ = 0;
}

void Follower::aimAt(double value, int samples) {
  from_ = pathAt(0);
  target_ = value;
  slope_ = (value - from_) / samples;
  length_ = samples;
  done_ = 0;
}

double Follower::pathAt(int k) const {
  const int at = done_ + k;
  return at >= length_ ? target_ : from_ + at * slope_;
}

Follower::Shape Follower::take(int count, double* out, double& start,
                               double& step) {
  if (steady()) return Shape::kSteady;
  const int left = length_ - done_;
  Shape shape = Shape::kMoving;
  if (onPath_ && std::fabs(pathAt(0) - value_) <= slew_ &&
      std::fabs(slope_) <= slew_) {
    // On the path and staying on it: the path itself.
    if (left >= count) {
      start = pathAt(0);
      step = slope_;
      shape = Shape::kLine;
    } else {
      for (int k = 0; k < count; ++k) out[k] = pathAt(k);
    }
    value_ = pathAt(count - 1);
  } else {
    // Within a hair of the step: the steps add up with rounding, and the
    // last must land on the path rather than overshoot it.
    const double reach = slew_ * (1 + 1e-9);
    for (int k = 0; k < count; ++k) {
      const double path = pathAt(k);
      const double gap = path - value_;
      onPath_ = std::fabs(gap) <= reach;
      value_ = onPath_ ? path : gap > 0 ? value_ + slew_ : value_ - slew_;
      out[k] = value_;
    }
  }
  done_ = left > count ? done_ + count : length_;
  return shape;
}

}  // namespace quorvel
