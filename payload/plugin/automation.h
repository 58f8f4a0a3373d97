#ifndef QUORVEL_PLUGIN_AUTOMATION_H_
#define QUORVEL_PLUGIN_AUTOMATION_H_

#include "plugin/engine/lane.h"
#include "plugin/parameters.h"
#include "plugin/vst3/processing.h"

namespace quorvel {

// The host's parameter changes for one block, as a lane of points for each
// parameter the sound follows. Kept from block to block, so that a block
// costs no more than starting its lanes.
class Automation {
 public:
  Automation() = default;
  Automation(const Automation&) = delete;
  Automation& operator=(const Automation&) = delete;

  // A new block of `samples` samples with `changes` (none when null).
  void start(vst3::IParameterChanges* changes, int samples);

  Lane& lane(ParamId id) { return lanes_[id]; }
  const Lane& lane(ParamId id) const { return lanes_[id]; }
  // No queue of the block's is read: every lane is empty.
  bool empty() const { return empty_; }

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

  // By id: Output level's lane stays empty.
  Queue queues_[kSavedIdLimit];
  Lane lanes_[kSavedIdLimit];
  bool empty_ = false;
  int samples_ = -1;
};

}  // namespace quorvel

#endif  // QUORVEL_PLUGIN_AUTOMATION_H_
