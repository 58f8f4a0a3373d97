#ifndef QUORVEL_PLUGIN_AUTOMATION_H_
#define QUORVEL_PLUGIN_AUTOMATION_H_

#include "parameters.h"
#include "vst3_interfaces.h"

namespace quorvel {

// The host's parameter changes for one block, taken in the order of their
// samples. Points that cannot be used are mended or passed over: a value
// that is not a number is passed over, a value out of range is taken as the
// nearest end, an offset outside the block as its nearest sample, and an
// offset before the parameter's previous point as that point's. The host's
// queues are read as the block goes, with nothing but a cursor for each
// parameter kept here.
class Automation {
 public:
  Automation(vst3::IParameterChanges* changes, int samples);
  Automation(const Automation&) = delete;
  Automation& operator=(const Automation&) = delete;

  // The sample of the next point of `id` not yet taken; `samples` when
  // there is none.
  int nextOffset(ParamId id) const {
    return lanes_[id].pending ? lanes_[id].offset : samples_;
  }

  // Whether points of `id` are left.
  bool pending(ParamId id) const { return lanes_[id].pending; }

  // Takes the next point of `id` if it falls on sample `offset`, giving its
  // normalized value.
  bool take(ParamId id, int offset, double& normalized) {
    Lane& lane = lanes_[id];
    if (!lane.pending || lane.offset != offset) return false;
    normalized = lane.value;
    lane.touched = true;
    load(lane);
    return true;
  }

  // The next point of `id` not yet taken.
  bool peek(ParamId id, int& offset, double& normalized) const {
    const Lane& lane = lanes_[id];
    offset = lane.offset;
    normalized = lane.value;
    return lane.pending;
  }

  // Whether any point of `id` was taken.
  bool touched(ParamId id) const { return lanes_[id].touched; }

 private:
  // One parameter's queue and the next usable point in it.
  struct Lane {
    vst3::IParamValueQueue* queue = nullptr;
    int count = 0;
    int index = 0;
    bool pending = false;
    int offset = 0;
    double value = 0.0;
    bool touched = false;
  };

  void load(Lane& lane);

  Lane lanes_[kSavedParamCount];
  int samples_;
};

}  // namespace quorvel

#endif  // QUORVEL_PLUGIN_AUTOMATION_H_
