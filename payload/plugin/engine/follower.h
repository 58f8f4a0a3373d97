#ifndef QUORVEL_PLUGIN_ENGINE_FOLLOWER_H_
#define QUORVEL_PLUGIN_ENGINE_FOLLOWER_H_

#include "plugin/engine/lane.h"

namespace quorvel {

// How a point's normalized value (0 to 1) maps to the value followed: a
// straight line from `min` to `max`, or, with `steps`, one of steps + 1
// whole values, each taking an equal share of the normalized range.
struct Range {
  double min = 0.0;
  double max = 1.0;
  int steps = 0;

  double valueOf(double normalized) const;
};

// A parameter's value as the sound takes it, sample by sample. The host's
// automation is a path: a value at each point, straight lines between them
// (or, for a switch, a step at each point). The value follows the path
// exactly while the path moves no faster than `slew` per sample; where it
// jumps or moves faster, the value moves towards it at that speed, so that
// nothing clicks. A switch (a range with steps) steps at each point.
//
// A follower that leaps instead takes a jump, or a stretch of the path
// steeper than the slew, at once, at the first sample taken: it is then at
// the stretch's end and follows the path from there. Whoever reads it makes
// the leap inaudible its own way (the phase's moves are crossfaded).
class Follower {
 public:
  explicit Follower(const Range& range);
  Follower(const Follower&) = delete;
  Follower& operator=(const Follower&) = delete;

  void setSlew(double perSample) { slew_ = perSample; }
  void setLeaps(bool leaps) { leaps_ = leaps; }

  // Value and path both at `value` at once.
  void snap(double value);
  // The path is at `value` from the next sample on.
  void reach(double value);

  // The value at the last sample taken, and where the path ends.
  double value() const { return value_; }
  double target() const { return target_; }

  // A new block begins: its points come from `lane`.
  void startBlock(Lane& lane);
  // Takes the next `count` samples, from sample `at` of the block, and the
  // points of the parameter among them. True when they all have value():
  // then `out` is not written; otherwise out[0..count) gets the values,
  // times `scale`, in the precision of `Value` (double or float).
  template <typename Value>
  bool take(int at, int count, Value* out, double scale = 1.0) {
    // Mostly the value holds still and no point is left: nothing to do.
    leapt_ = false;
    if (!lane_->pending() && steady()) return true;
    return takeMoving(at, count, out, scale);
  }
  // Takes every point of the block left, with no samples: the path ends at
  // the last.
  void takeRest();
  // Takes the points at sample `at` without taking samples, so that the
  // lane's next point is one after `at`.
  void arrive(int at) {
    if (lane_->pending()) takePoints(at);
  }
  // For a follower that leaps: the last take leapt at its first sample.
  bool leapt() const { return leapt_; }
  // The value holds still: it is at the path's end.
  bool steady() const { return done_ >= length_ && value_ == target_; }

 private:
  template <typename Value>
  bool takeMoving(int at, int count, Value* out, double scale);
  // Takes the points at sample `at`, and aims the path at the next one.
  void takePoints(int at);
  // The path `k` samples after the current one.
  double pathAt(int k) const;
  // Writes `count` values along the current segment of the path.
  template <typename Value>
  void follow(int count, Value* out, double scale);

  Range range_;
  Lane* lane_ = nullptr;
  bool aimed_ = false;
  double slew_ = 1.0;
  double value_ = 0.0;
  // The path: from `from_` at the segment's start, `slope_` per sample for
  // `length_` samples, then `target_`. `done_` samples of it are behind.
  double from_ = 0.0;
  double target_ = 0.0;
  double slope_ = 0.0;
  int length_ = 0;
  int done_ = 0;
  // The path moves no faster than the slew.
  bool gentle_ = true;
  // The value is on the path.
  bool onPath_ = true;
  bool leaps_ = false;
  bool leapt_ = false;
};

}  // namespace quorvel

#endif  // QUORVEL_PLUGIN_ENGINE_FOLLOWER_H_
