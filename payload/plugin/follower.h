#ifndef QUORVEL_PLUGIN_FOLLOWER_H_
#define QUORVEL_PLUGIN_FOLLOWER_H_

namespace quorvel {

// A parameter's value as the sound takes it, sample by sample. The host's
// automation is a path: a value at each point, straight lines between them.
// The value follows the path exactly while the path moves no faster than
// `slew` per sample; where it jumps or moves faster, the value moves towards
// it at that speed, so that nothing clicks.
class Follower {
 public:
  // What the next samples' values are.
  enum class Shape {
    kSteady,  // all value()
    kLine,    // start + k * step
    kMoving,  // as written out
  };

  void setSlew(double perSample) { slew_ = perSample; }

  // Value and path both at `value` at once.
  void snap(double value);

  // The path is at `value` from the next sample on (a point there).
  void reach(double value);

  // The path moves in a straight line from where it is now to `value`,
  // reached `samples` (> 0) samples later; it holds there after that unless
  // told otherwise.
  void aimAt(double value, int samples);

  // The value at the last sample taken, and where the path ends.
  double value() const { return value_; }
  double target() const { return target_; }

  // Nothing will change until the path does.
  bool steady() const { return done_ >= length_ && value_ == target_; }

  // Takes the next `count` samples (no more than a kCell), and says what
  // their values are; for kLine sets `start` and `step`, for kMoving writes
  // out[0..count).
  Shape take(int count, double* out, double& start, double& step);

 private:
  // The path `k` samples after the current one.
  double pathAt(int k) const;

  double slew_ = 1.0;
  double value_ = 0.0;
  // The path: from `from_` at the segment's start, `slope_` per sample for
  // `length_` samples, then `target_`. `done_` samples of it are behind.
  double from_ = 0.0;
  double target_ = 0.0;
  double slope_ = 0.0;
  int length_ = 0;
  int done_ = 0;
  // The value is on the path.
  bool onPath_ = true;
};

}  // namespace quorvel

#endif  // QUORVEL_PLUGIN_FOLLOWER_H_
