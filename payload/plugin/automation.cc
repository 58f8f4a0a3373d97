#include "plugin/automation.h"

namespace quorvel {

void Automation::start(vst3::IParameterChanges* changes, int samples) {
  const std::int32_t count = changes ? changes->getParameterCount() : 0;
  // Mostly a block brings no changes, like the one before: the lanes are
  // empty already.
  if (count <= 0 && empty_ && samples == samples_) return;
  samples_ = samples;
  for (Queue& queue : queues_) queue.set(nullptr);
  for (std::int32_t i = 0; i < count; ++i) {
    vst3::IParamValueQueue* queue = changes->getParameterData(i);
    if (queue == nullptr) continue;
    const vst3::ParamID id = queue->getParameterId();
    // The read-only parameters are the plug-in's to write, not the host's;
    // a second queue for a parameter is not expected and not read.
    if (!isSaved(id) || queues_[id].isSet()) continue;
    queues_[id].set(queue);
  }
  empty_ = true;
  for (int id = 0; id < kSavedIdLimit; ++id) {
    lanes_[id].start(queues_[id].isSet() ? &queues_[id] : nullptr, samples);
    empty_ = empty_ && !lanes_[id].pending();
  }
}

}  // namespace quorvel
