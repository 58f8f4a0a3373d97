#include "plugin/engine/follower.h"

#include <cmath>

#include "plugin/engine/gain_kernels.h"

namespace quorvel {

double Range::valueOf(double normalized) const {
  // Also `min` for a value that is not a number.
  normalized = !(normalized >= 0.0) ? 0.0 : normalized > 1.0 ? 1.0 : normalized;
  if (steps > 0) {
    const double step = std::floor(normalized * (steps + 1));
    return min + (step > steps ? steps : step) * ((max - min) / steps);
  }
  return min + normalized * (max - min);
}

Follower::Follower(const Range& range) : range_(range) {}

void Follower::snap(double value) {
  value_ = value;
  reach(value);
  onPath_ = true;
}

void Follower::reach(double value) {
  from_ = target_ = value;
  slope_ = 0.0;
  length_ = done_ = 0;
  gentle_ = true;
}

void Follower::startBlock(Lane& lane) {
  lane_ = &lane;
  aimed_ = false;
}

void Follower::takePoints(int at) {
  double normalized = 0.0;
  bool took = false;
  while (lane_->take(at, normalized)) {
    reach(range_.valueOf(normalized));
    took = true;
  }
  int next = 0;
  if ((took || !aimed_) && range_.steps == 0 && lane_->peek(next, normalized)) {
    // A straight line from here to the next point.
    from_ = pathAt(0);
    target_ = range_.valueOf(normalized);
    length_ = next - at;
    slope_ = (target_ - from_) / length_;
    // Told apart without waiting for the division.
    gentle_ = std::fabs(target_ - from_) <= slew_ * length_;
    done_ = 0;
  }
  aimed_ = true;
}

void Follower::takeRest() {
  for (int at = lane_->nextOffset(); lane_->pending();
       at = lane_->nextOffset()) {
    double normalized = 0.0;
    while (lane_->take(at, normalized)) reach(range_.valueOf(normalized));
  }
}

double Follower::pathAt(int k) const {
  const int at = done_ + k;
  return at >= length_ ? target_ : from_ + at * slope_;
}

template <typename Value>
void Follower::follow(int count, Value* out, double scale) {
  if (leaps_) {
    // Too steep a stretch is skipped to its end; a value off the path
    // leaps onto it.
    if (!gentle_) done_ = length_;
    const double path = done_ == 0 ? from_ : pathAt(0);
    if (std::fabs(path - value_) > slew_) leapt_ = true;
    onPath_ = true;
    gentle_ = true;
    value_ = path;
  }
  const int left = length_ - done_;
  const double path = done_ == 0 ? from_ : pathAt(0);
  if (onPath_ && gentle_ && std::fabs(path - value_) <= slew_) {
    // On the path and staying on it: the path itself.
    // In the values' own precision: a float line is within a few parts in
    // ten million of the exact one.
    const int moving = left < count ? (left > 0 ? left : 0) : count;
    const Value from = static_cast<Value>(scale * (from_ + done_ * slope_));
    const Value slope = static_cast<Value>(scale * slope_);
    fillLine(out, moving, from, slope);
    for (int k = moving; k < count; ++k) {
      out[k] = static_cast<Value>(scale * target_);
    }
    value_ = pathAt(count - 1);
  } else {
    // Within a hair of the step: the steps add up with rounding, and the
    // last must land on the path rather than overshoot it.
    const double reach = slew_ * (1 + 1e-9);
    double value = value_;
    for (int k = 0; k < count; ++k) {
      const double path = pathAt(k);
      const double gap = path - value;
      onPath_ = std::fabs(gap) <= reach;
      value = onPath_ ? path : gap > 0 ? value + slew_ : value - slew_;
      out[k] = static_cast<Value>(scale * value);
    }
    value_ = value;
  }
  done_ = left > count ? done_ + count : length_;
}

template <typename Value>
bool Follower::takeMoving(int at, int count, Value* out, double scale) {
  takePoints(at);
  int next = 0;
  double normalized = 0.0;
  const bool pointsAhead = lane_->peek(next, normalized) && next < at + count;
  if (!pointsAhead && steady()) return true;
  int done = 0;
  while (done < count) {
    int end = count;
    if (lane_->peek(next, normalized) && next - at < end) {
      end = next - at;
    }
    follow(end - done, out + done, scale);
    done = end;
    if (done < count) takePoints(at + done);
  }
  return false;
}

template bool Follower::takeMoving(int, int, double*, double);
template bool Follower::takeMoving(int, int, float*, double);

}  // namespace quorvel
