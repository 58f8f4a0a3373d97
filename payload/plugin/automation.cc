#include "automation.h"

#include <cmath>

namespace quorvel {

Automation::Automation(vst3::IParameterChanges* changes, int samples)
    : samples_(samples) {
  const std::int32_t count = changes ? changes->getParameterCount() : 0;
  for (std::int32_t i = 0; i < count; ++i) {
    vst3::IParamValueQueue* queue = changes->getParameterData(i);
    if (queue == nullptr) continue;
    const vst3::ParamID id = queue->getParameterId();
    // Output level is the plug-in's to write, not the host's; a second
    // queue for a parameter is not expected and not read.
    if (id >= kSavedParamCount || lanes_[id].queue != nullptr) continue;
    Lane& lane = lanes_[id];
    lane.queue = queue;
    lane.count = queue->getPointCount();
    load(lane);
  }
}

void Automation::load(Lane& lane) {
  const int last = lane.offset;
  lane.pending = false;
  while (lane.index < lane.count) {
    std::int32_t offset = 0;
    double value = 0.0;
    if (lane.queue->getPoint(lane.index++, offset, value) != vst3::kResultOk ||
        std::isnan(value)) {
      continue;
    }
    const int end = samples_ > 0 ? samples_ - 1 : 0;
    offset = offset < last ? last : offset > end ? end : offset;
    lane.offset = offset;
    lane.value = value < 0.0 ? 0.0 : value > 1.0 ? 1.0 : value;
    lane.pending = true;
    return;
  }
}

}  // namespace quorvel
