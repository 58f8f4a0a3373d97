#include "plugin/automation.h"

#include <climits>

#include "plugin/settings/presets.h"

namespace quorvel {

void Automation::start(vst3::IParameterChanges* changes, int samples,
                       const double* before) {
  const std::int32_t count = changes ? changes->getParameterCount() : 0;
  // Mostly a block brings no changes, like the one before: the lanes are
  // empty already.
  if (count <= 0 && empty_ && samples == samples_) return;
  // Only the lanes the block before fed are emptied, unless the blocks'
  // length changed: the others are empty already.
  if (samples != samples_) {
    for (ParamId id : kSavedIds) lanes_[id].start(nullptr, samples);
    for (Queue& queue : queues_) queue.set(nullptr);
  } else {
    for (int i = 0; i < fedCount_; ++i) {
      lanes_[fed_[i]].start(nullptr, samples);
      queues_[fed_[i]].set(nullptr);
    }
  }
  samples_ = samples;
  fedCount_ = 0;
  presets_.set(nullptr);
  for (std::int32_t i = 0; i < count; ++i) {
    vst3::IParamValueQueue* queue = changes->getParameterData(i);
    if (queue == nullptr) continue;
    const vst3::ParamID id = queue->getParameterId();
    // A second queue for a parameter is not expected and not read.
    if (id == kPresetId) {
      if (!presets_.isSet()) presets_.set(queue);
      continue;
    }
    // The read-only parameters are the plug-in's to write, not the host's.
    if (!isSaved(id) || queues_[id].isSet()) continue;
    queues_[id].set(queue);
    fed_[fedCount_++] = static_cast<ParamId>(id);
  }
  // The preset the last program change chose.
  lastPreset_ = -1;
  if (presets_.isSet()) {
    Lane presets;
    presets.start(&presets_, samples);
    int at = 0;
    double normalized = 0.0;
    while (presets.peek(at, normalized)) {
      presets.take(at, normalized);
      lastPreset_ = presetIndexOf(toPlain(kPresetId, normalized));
    }
  }
  // A program change feeds every lane.
  if (lastPreset_ >= 0) {
    fedCount_ = 0;
    for (ParamId id : kSavedIds) {
      PointSource* own = queues_[id].isSet() ? &queues_[id] : nullptr;
      merged_[id].start(id, own, &presets_, toNormalized(id, before[id]),
                        samples);
      fed_[fedCount_++] = id;
    }
  }
  empty_ = true;
  stepsFed_ = 0;
  for (int i = 0; i < fedCount_; ++i) {
    const ParamId id = fed_[i];
    Lane& lane = lanes_[id];
    lane.start(lastPreset_ >= 0 ? static_cast<PointSource*>(&merged_[id])
                                : &queues_[id],
               samples);
    if (!lane.pending()) continue;
    empty_ = false;
    if (id >= kFirstStepId && id <= kLastStepId) {
      stepsFed_ |= std::uint32_t{1} << (id - kFirstStepId);
    }
  }
}

void Automation::reportPresets(vst3::IParameterChanges* outputs) {
  if (lastPreset_ < 0 || outputs == nullptr) return;
  for (ParamId id : kSavedIds) {
    Lane presets;
    presets.start(&presets_, samples_);
    vst3::IParamValueQueue* queue = nullptr;
    int at = 0;
    double chosen = 0.0;
    while (presets.peek(at, chosen)) {
      presets.take(at, chosen);
      std::int32_t index = 0;
      const vst3::ParamID param = id;
      if (queue == nullptr) queue = outputs->addParameterData(param, index);
      if (queue == nullptr) break;
      const int preset = presetIndexOf(toPlain(kPresetId, chosen));
      queue->addPoint(at, toNormalized(id, presetValue(preset, id)), index);
    }
  }
}

void Automation::WithPresets::start(ParamId id, PointSource* own,
                                    PointSource* presets, double before,
                                    int samples) {
  id_ = id;
  switched_ = stepCount(id) > 0;
  own_.start(own, samples);
  presets_.start(presets, samples);
  const long long ownCount = own != nullptr ? own->pointCount() : 0;
  const long long presetCount = presets->pointCount();
  const long long count =
      (ownCount > 0 ? ownCount : 0) + 2 * (presetCount > 0 ? presetCount : 0);
  count_ = count > INT_MAX ? INT_MAX : static_cast<int>(count);
  lastOffset_ = 0;
  lastValue_ = before;
  stepping_ = false;
  endsOnPreset_ = false;
}

bool Automation::WithPresets::point(int, int& offset, double& normalized) {
  if (stepping_) {
    stepping_ = false;
    endsOnPreset_ = true;
    offset = lastOffset_ = stepOffset_;
    normalized = lastValue_ = stepValue_;
    return true;
  }
  int ownAt = 0, presetAt = 0;
  double ownValue = 0.0, chosen = 0.0;
  const bool own = own_.peek(ownAt, ownValue);
  const bool preset = presets_.peek(presetAt, chosen);
  if (own && (!preset || ownAt <= presetAt)) {
    own_.take(ownAt, ownValue);
    endsOnPreset_ = false;
    offset = lastOffset_ = ownAt;
    normalized = lastValue_ = ownValue;
    return true;
  }
  if (!preset) return false;
  presets_.take(presetAt, chosen);
  // Where the host's path has got to: on its line to its next point (a
  // switch holds until then), or where it ended.
  double path = lastValue_;
  if (own && !switched_) {
    path += (ownValue - lastValue_) * (presetAt - lastOffset_) /
            (ownAt - lastOffset_);
  }
  stepping_ = true;
  stepOffset_ = presetAt;
  const int index = presetIndexOf(toPlain(kPresetId, chosen));
  stepValue_ = toNormalized(id_, presetValue(index, id_));
  offset = lastOffset_ = presetAt;
  normalized = lastValue_ = path;
  return true;
}

}  // namespace quorvel
