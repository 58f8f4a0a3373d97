#ifndef QUORVEL_PLUGIN_AUTOMATION_H_
#define QUORVEL_PLUGIN_AUTOMATION_H_

#include <cstdint>

#include "plugin/engine/lane.h"
#include "plugin/settings/parameters.h"
#include "plugin/vst3/processing.h"

namespace quorvel {

// The host's parameter changes for one block, as a lane of points for each
// parameter the sound follows. Kept from block to block, so that a block
// costs no more than starting its lanes.
//
// A program change (a point of the preset parameter) is a point of every
// saved parameter at its sample: each lane steps there to the preset's
// value, from where the host's own path of that parameter had got to (two
// points at the sample: the path's value, then the preset's), and goes on
// to the host's next point of it, if any, from there.
class Automation {
 public:
  Automation() = default;
  Automation(const Automation&) = delete;
  Automation& operator=(const Automation&) = delete;

  // A new block of `samples` samples with `changes` (none when null).
  // `before` holds the plain value of each saved parameter before the
  // block, by ParamId: where a program change's step starts when the host
  // gives no point of that parameter before it.
  void start(vst3::IParameterChanges* changes, int samples,
             const double* before);

  Lane& lane(ParamId id) { return lanes_[id]; }
  const Lane& lane(ParamId id) const { return lanes_[id]; }
  // No queue of the block's is read: every lane is empty.
  bool empty() const { return empty_; }
  // The lanes given points in this block, the host's or a program change's
  // (fed(0) to fed(fedCount() - 1), by id): no other lane is ever pending or
  // touched.
  int fedCount() const { return fedCount_; }
  ParamId fed(int index) const { return fed_[index]; }
  // The Pattern's steps whose lanes have points in this block: bit `step`
  // for step `step` (0 for Step 1).
  std::uint32_t stepsFed() const { return stepsFed_; }
  // The preset the block's last program change chose; -1 for none.
  int lastPreset() const { return lastPreset_; }
  // Once the block is played: the last point of `id`'s lane was a
  // preset's value (that of lastPreset()), no point of the host's after it.
  bool endsOnPreset(ParamId id) const {
    return lastPreset_ >= 0 && merged_[id].endsOnPreset();
  }
  // Adds to `outputs`, at each of the block's program changes, the
  // preset's value of every saved parameter (normalized), in order: those
  // it leaves as they were too, since the host may not know them (the
  // controller may have told the processor of the preset before the
  // block).
  void reportPresets(vst3::IParameterChanges* outputs);

 private:
  // A host's queue as the source of a lane's points.
  class Queue : public PointSource {
   public:
    void set(vst3::IParamValueQueue* queue) { queue_ = queue; }
    bool isSet() const { return queue_ != nullptr; }
    int pointCount() override { return queue_->getPointCount(); }
    bool point(int index, int& offset, double& normalized) override {
      std::int32_t at = 0;
      const bool read =
          queue_->getPoint(index, at, normalized) == vst3::kResultOk;
      offset = at;
      return read;
    }

   private:
    vst3::IParamValueQueue* queue_ = nullptr;
  };

  // One saved parameter's points in a block with program changes: the
  // host's own, in order, and a step at each program change. Read in
  // order, as a lane reads its source.
  class WithPresets : public PointSource {
   public:
    // Starts again: parameter `id`, the host's queue of it (none when
    // null), the program changes, and its normalized value before the
    // block.
    void start(ParamId id, PointSource* own, PointSource* presets,
               double before, int samples);
    int pointCount() override { return count_; }
    bool point(int index, int& offset, double& normalized) override;
    // The last point given was a preset's value.
    bool endsOnPreset() const { return endsOnPreset_; }

   private:
    ParamId id_ = kRateId;
    bool switched_ = false;
    Lane own_;
    Lane presets_;
    int count_ = 0;
    // The last point given.
    int lastOffset_ = 0;
    double lastValue_ = 0.0;
    // The path's value at a program change was given: the preset's is next.
    bool stepping_ = false;
    int stepOffset_ = 0;
    double stepValue_ = 0.0;
    bool endsOnPreset_ = false;
  };

  // By id: Output level's lane stays empty.
  Queue queues_[kSavedIdLimit];
  Queue presets_;
  WithPresets merged_[kSavedIdLimit];
  Lane lanes_[kSavedIdLimit];
  ParamId fed_[kSavedParamCount] = {};
  int fedCount_ = 0;
  bool empty_ = false;
  std::uint32_t stepsFed_ = 0;
  int samples_ = -1;
  int lastPreset_ = -1;
};

}  // namespace quorvel

#endif  // QUORVEL_PLUGIN_AUTOMATION_H_
