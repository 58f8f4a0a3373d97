#include "follower.h"

#include <cmath>

#include "gain_kernels.h"

namespace quorvel {

Follower::Follower(ParamId id) : id_(id), stepped_(stepCount(id) > 0) {}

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

double Follower::valueOf(double normalized) const {
  return id_ == kDepthId ? normalized : toPlain(id_, normalized);
}

void Follower::startBlock(Automation& automation) {
  automation_ = &automation;
  aimed_ = false;
}

void Follower::takePoints(int at) {
  double normalized = 0.0;
  bool took = false;
  while (automation_->take(id_, at, normalized)) {
    reach(valueOf(normalized));
    took = true;
  }
  int next = 0;
  if ((took || !aimed_) && !stepped_ &&
      automation_->peek(id_, next, normalized)) {
    // A straight line from here to the next point.
    from_ = pathAt(0);
    target_ = valueOf(normalized);
    length_ = next - at;
    slope_ = (target_ - from_) / length_;
    // Told apart without waiting for the division.
    gentle_ = std::fabs(target_ - from_) <= slew_ * length_;
    done_ = 0;
  }
  aimed_ = true;
}

void Follower::takeRest() {
  for (int at = automation_->nextOffset(id_); automation_->pending(id_);
       at = automation_->nextOffset(id_)) {
    double normalized = 0.0;
    while (automation_->take(id_, at, normalized)) reach(valueOf(normalized));
  }
}

double Follower::pathAt(int k) const {
  const int at = done_ + k;
  return at >= length_ ? target_ : from_ + at * slope_;
}

template <typename Value>
void Follower::follow(int count, Value* out, double scale) {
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
bool Follower::take(int at, int count, Value* out, double scale) {
  takePoints(at);
  int next = 0;
  double normalized = 0.0;
  const bool pointsAhead =
      automation_->peek(id_, next, normalized) && next < at + count;
  if (!pointsAhead && steady()) return true;
  int done = 0;
  while (done < count) {
    int end = count;
    if (automation_->peek(id_, next, normalized) && next - at < end) {
      end = next - at;
    }
    follow(end - done, out + done, scale);
    done = end;
    if (done < count) takePoints(at + done);
  }
  return false;
}

template bool Follower::take(int, int, double*, double);
template bool Follower::take(int, int, float*, double);

}  // namespace quorvel
