#ifndef QUORVEL_PLUGIN_ENGINE_LANE_H_
#define QUORVEL_PLUGIN_ENGINE_LANE_H_

namespace quorvel {

// Where a lane's points come from: one value's changes in one block, as
// the host hands them in.
class PointSource {
 public:
  virtual int pointCount() = 0;
  // Point `index`: its sample and normalized value; false when it cannot
  // be read.
  virtual bool point(int index, int& offset, double& normalized) = 0;

 protected:
  ~PointSource() = default;
};

// One value's points in one block, taken in the order of their samples.
// Points that cannot be used are mended or passed over: a value that is not
// a number is passed over, a value out of range is taken as the nearest end,
// an offset outside the block as its nearest sample, and an offset before
// the previous point as that point's. The source is read as the block goes,
// with nothing but a cursor kept here.
class Lane {
 public:
  Lane() = default;
  Lane(const Lane&) = delete;
  Lane& operator=(const Lane&) = delete;

  // Starts a block of `samples` samples whose points come from `source`
  // (none when it is null).
  void start(PointSource* source, int samples) {
    source_ = source;
    samples_ = samples;
    count_ = 0;
    index_ = 0;
    pending_ = false;
    offset_ = 0;
    value_ = 0.0;
    touched_ = false;
    if (source != nullptr) {
      count_ = source->pointCount();
      load();
    }
  }

  // The sample of the next point not yet taken; `samples` when there is
  // none.
  int nextOffset() const { return pending_ ? offset_ : samples_; }

  // Whether points are left.
  bool pending() const { return pending_; }

  // Takes the next point if it falls on sample `offset`, giving its
  // normalized value.
  bool take(int offset, double& normalized) {
    if (!pending_ || offset_ != offset) return false;
    normalized = value_;
    touched_ = true;
    load();
    return true;
  }

  // The next point not yet taken.
  bool peek(int& offset, double& normalized) const {
    offset = offset_;
    normalized = value_;
    return pending_;
  }

  // Whether any point was taken.
  bool touched() const { return touched_; }

 private:
  void load();

  PointSource* source_ = nullptr;
  int samples_ = 0;
  int count_ = 0;
  int index_ = 0;
  bool pending_ = false;
  int offset_ = 0;
  double value_ = 0.0;
  bool touched_ = false;
};

}  // namespace quorvel

#endif  // QUORVEL_PLUGIN_ENGINE_LANE_H_
