// What the processor does on the audio thread: `process`, the block it
// plays, and the sound's state that only that thread touches (and the
// host's other calls when no audio runs: reset, setting up).
#include <cmath>
#include <cstring>

#include "plugin/automation.h"
#include "plugin/engine/gain_kernels.h"
#include "plugin/followed_values.h"
#include "plugin/processor.h"
#include "plugin/settings/presets.h"

namespace quorvel {
namespace {

// The tempo a synced cycle follows is kept within these, in quarter notes a
// minute.
constexpr double kSlowestTempo = 1.0;
constexpr double kFastestTempo = 1000.0;

float** buffers32(vst3::AudioBusBuffers& bus) { return bus.channelBuffers32; }
double** buffers64(vst3::AudioBusBuffers& bus) { return bus.channelBuffers64; }

Shape shapeOf(double plain) {
  const int index = static_cast<int>(plain);
  return static_cast<Shape>(index < 0              ? 0
                            : index >= kShapeCount ? kShapeCount - 1
                                                   : index);
}

}  // namespace

void Processor::countBlock() {
  // Only the audio thread writes the count.
  blocks_.store(blocks_.load(std::memory_order_relaxed) + 1,
                std::memory_order_release);
}

void Processor::reset() {
  stateWritesTaken_ = stateWrites_;
  for (int i = 0; i < kSavedIdLimit; ++i) taken_[i] = targets_[i];
  rate_.snap(taken_[kRateId]);
  depth_.snap(followed(kDepthId, taken_[kDepthId]));
  bypass_.snap(taken_[kBypassId]);
  smoothing_.snap(followed(kSmoothingId, taken_[kSmoothingId]));
  spread_.snap(followed(kSpreadId, taken_[kSpreadId]));
  offset_.snap(followed(kOffsetId, taken_[kOffsetId]));
  sync_ = taken_[kSyncId] >= 0.5;
  division_ = static_cast<int>(taken_[kDivisionId]);
  synced_ = false;
  lfo_.reset();
  lfo_.setChannels(channels_);
  lfo_.setShape(shapeOf(taken_[kShapeId]), 0.0, false);
  lfo_.setSmoothing(smoothing_.value(), 0.0, false);
  lfo_.setSpread(spread_.value(), 0.0, false);
  lfo_.setOffset(offset_.value(), 0.0, false);
  setSymmetry(taken_[kSymmetryId], false);
  for (int step = 0; step < kPatternSteps; ++step) {
    setStep(step, taken_[kFirstStepId + step], false);
  }
  fresh_ = true;
  audioRunning_ = false;
}

double Processor::heardDepth() const {
  return depth_.value() * (1.0 - bypass_.value());
}

template <>
Processor::Stretch<float>& Processor::stretch<float>() {
  return stretch32_;
}

template <>
Processor::Stretch<double>& Processor::stretch<double>() {
  return stretch64_;
}

Processor::Transport Processor::readTransport(
    const vst3::ProcessContext* context) {
  Transport transport;
  if (context == nullptr) return transport;
  if ((context->state & vst3::kTempoValid) && std::isfinite(context->tempo) &&
      context->tempo > 0.0) {
    transport.hasTempo = true;
    transport.tempo = context->tempo < kSlowestTempo   ? kSlowestTempo
                      : context->tempo > kFastestTempo ? kFastestTempo
                                                       : context->tempo;
  }
  if (transport.hasTempo && (context->state & vst3::kPlaying) &&
      (context->state & vst3::kProjectTimeMusicValid) &&
      std::isfinite(context->projectTimeMusic)) {
    transport.locked = true;
    transport.quarters = context->projectTimeMusic;
  }
  return transport;
}

void Processor::takeNewTargets() {
  // Read before the targets: a write that comes meanwhile is taken in the
  // next block.
  const std::uint32_t writes = stateWrites_;
  if (writes == stateWritesTaken_) return;
  stateWritesTaken_ = writes;
  for (ParamId id : kSavedIds) {
    const double target = targets_[id];
    if (target == taken_[id]) continue;
    taken_[id] = target;
    switch (id) {
      case kRateId:
        rate_.reach(target);
        break;
      case kDepthId:
        depth_.reach(followed(kDepthId, target));
        break;
      case kBypassId:
        bypass_.reach(target);
        break;
      case kSyncId:
        sync_ = target >= 0.5;
        break;
      case kDivisionId:
        division_ = static_cast<int>(target);
        break;
      case kShapeId:
        lfo_.setShape(shapeOf(target), heardDepth(), !fresh_);
        break;
      case kSmoothingId:
        smoothing_.reach(followed(kSmoothingId, target));
        break;
      case kSpreadId:
        spread_.reach(followed(kSpreadId, target));
        break;
      case kOffsetId:
        offset_.reach(followed(kOffsetId, target));
        break;
      case kSymmetryId:
        setSymmetry(target, !fresh_);
        break;
      default:
        if (id >= kFirstStepId && id <= kLastStepId) {
          setStep(id - kFirstStepId, target, !fresh_);
        }
        break;
    }
  }
}

void Processor::takeSwitches(Automation& automation, int at,
                             const Transport& transport) {
  double value = 0.0;
  bool moved = false;
  while (automation.lane(kSyncId).take(at, value)) {
    sync_ = toPlain(kSyncId, value) >= 0.5;
    moved = true;
  }
  while (automation.lane(kDivisionId).take(at, value)) {
    division_ = static_cast<int>(toPlain(kDivisionId, value));
    moved = true;
  }
  // The first sample after processing starts follows no sound: no lead.
  const bool smooth = !fresh_ || at > 0;
  while (automation.lane(kShapeId).take(at, value)) {
    lfo_.setShape(shapeOf(toPlain(kShapeId, value)), heardDepth(), smooth);
  }
  while (automation.lane(kSymmetryId).take(at, value)) {
    setSymmetry(toPlain(kSymmetryId, value), smooth);
  }
  for (std::uint32_t steps = automation.stepsFed(); steps != 0;
       steps &= steps - 1) {
    const int step = __builtin_ctz(steps);
    const ParamId id = static_cast<ParamId>(kFirstStepId + step);
    while (automation.lane(id).take(at, value)) {
      setStep(step, toPlain(id, value), smooth);
    }
  }
  if (moved && at > 0) followTransport(at, transport);
}

int Processor::nextSwitch(const Automation& automation) {
  int next = automation.lane(kSyncId).nextOffset();
  for (ParamId id : {kDivisionId, kShapeId, kSymmetryId}) {
    const int at = automation.lane(id).nextOffset();
    next = at < next ? at : next;
  }
  for (std::uint32_t steps = automation.stepsFed(); steps != 0;
       steps &= steps - 1) {
    const int step = __builtin_ctz(steps);
    const int at =
        automation.lane(static_cast<ParamId>(kFirstStepId + step)).nextOffset();
    next = at < next ? at : next;
  }
  return next;
}

void Processor::takeUnheardSteps(Automation& automation, int at, int samples) {
  if (automation.stepsFed() == 0) return;
  // Only while the clock runs steadily: no switch of the shape or the sync,
  // and Rate, Offset and Spread still, so that where each step plays is
  // known in advance.
  for (ParamId id :
       {kShapeId, kSyncId, kDivisionId, kRateId, kOffsetId, kSpreadId}) {
    if (automation.lane(id).pending()) return;
  }
  if (!rate_.steady() || !offset_.steady() || !spread_.steady()) return;
  const bool smooth = !fresh_ || at > 0;
  for (std::uint32_t steps = automation.stepsFed(); steps != 0;
       steps &= steps - 1) {
    const int step = __builtin_ctz(steps);
    Lane& lane = automation.lane(static_cast<ParamId>(kFirstStepId + step));
    if (!lane.pending() || lfo_.stepPlaysWithin(step, samples - at)) continue;
    // The gain does not depend on the step's level until the block's end,
    // so only its last point is heard: the others are passed over.
    int offset = 0;
    double value = 0.0;
    double last = 0.0;
    while (lane.peek(offset, value)) lane.take(offset, last);
    setStep(step, toPlain(static_cast<ParamId>(kFirstStepId + step), last),
            smooth);
  }
}

void Processor::setSymmetry(double percent, bool smooth) {
  symmetry_ = percent;
  lfo_.setSymmetry(percent / 100.0, heardDepth(), smooth);
}

void Processor::setStep(int step, double percent, bool smooth) {
  steps_[step] = percent;
  lfo_.setStepLevel(step, percent / 100.0, heardDepth(), smooth);
}

int Processor::nextLeap(const Automation& automation) {
  int next = automation.lane(kSmoothingId).nextOffset();
  for (ParamId id : {kSpreadId, kOffsetId}) {
    const int at = automation.lane(id).nextOffset();
    next = at < next ? at : next;
  }
  return next;
}

void Processor::takeLeaps(int at, int count, Lfo::Motion& motion) {
  const double depth = heardDepth();
  const bool smooth = !fresh_ || at > 0;
  const bool smoothingSteady = smoothing_.take(at, count, smoothings_);
  const bool spreadSteady = spread_.take(at, count, spreads_);
  const bool offsetSteady = offset_.take(at, count, offsets_);
  // Where they hold still, or leapt, the oscillator moves at once (led to
  // the new curve); where they move, it follows them sample by sample.
  if (smoothingSteady || smoothing_.leapt()) {
    lfo_.setSmoothing(smoothingSteady ? smoothing_.value() : smoothings_[0],
                      depth, smooth);
  }
  if (spreadSteady || spread_.leapt()) {
    lfo_.setSpread(spreadSteady ? spread_.value() : spreads_[0], depth, smooth);
  }
  if (offsetSteady || offset_.leapt()) {
    lfo_.setOffset(offsetSteady ? offset_.value() : offsets_[0], depth, smooth);
  }
  motion.smoothings = smoothingSteady ? nullptr : smoothings_;
  motion.spreads = spreadSteady ? nullptr : spreads_;
  motion.offsets = offsetSteady ? nullptr : offsets_;
}

void Processor::followTransport(int at, const Transport& transport) {
  synced_ = sync_ && transport.hasTempo;
  if (!synced_) return;
  const double cyclesPerQuarter = 1.0 / divisionQuarters(division_);
  const double quartersPerSample = transport.tempo / 60.0 / sampleRate_;
  lfo_.setIncrement(quartersPerSample * cyclesPerQuarter);
  if (transport.locked) {
    const double quarters = transport.quarters + at * quartersPerSample;
    const double depth = depth_.value() * (1.0 - bypass_.value());
    // The first sample after processing starts follows no sound: no ramp.
    lfo_.moveTo(quarters * cyclesPerQuarter, depth, !fresh_ || at > 0);
  }
}

double Processor::reached(ParamId id) const {
  switch (id) {
    case kRateId:
      return rate_.target();
    case kDepthId:
      return depth_.target() * plainPerFollowed(kDepthId);
    case kBypassId:
      return bypass_.target();
    case kSyncId:
      return sync_ ? 1.0 : 0.0;
    case kDivisionId:
      return division_;
    case kShapeId:
      return static_cast<double>(lfo_.shape());
    case kSmoothingId:
      return smoothing_.target() * plainPerFollowed(kSmoothingId);
    case kSpreadId:
      return spread_.target() * plainPerFollowed(kSpreadId);
    case kOffsetId:
      return offset_.target() * plainPerFollowed(kOffsetId);
    case kSymmetryId:
      return symmetry_;
    default:
      return id >= kFirstStepId && id <= kLastStepId ? steps_[id - kFirstStepId]
                                                     : 0.0;
  }
}

void Processor::keepTargets(const Automation& automation) {
  if (automation.lastPreset() >= 0) preset_ = automation.lastPreset();
  if (automation.empty()) return;
  // Only a lane the block fed can have been touched.
  for (int i = 0; i < automation.fedCount(); ++i) {
    const ParamId id = automation.fed(i);
    if (!automation.lane(id).touched()) continue;
    // A preset's value is kept as the preset has it, not as it came back
    // from its normalized value.
    const double kept = automation.endsOnPreset(id)
                            ? presetValue(automation.lastPreset(), id)
                            : reached(id);
    targets_[id] = kept;
    taken_[id] = kept;
  }
}

template <typename Sample>
void Processor::run(vst3::ProcessData& data, Automation& automation,
                    const Transport& transport,
                    Sample** (*buffers)(vst3::AudioBusBuffers&)) {
  vst3::AudioBusBuffers& outBus = data.outputs[0];
  Sample** out = buffers(outBus);
  vst3::AudioBusBuffers* inBus = data.numInputs > 0 ? data.inputs : nullptr;
  Sample** in = inBus != nullptr ? buffers(*inBus) : nullptr;
  const int inForce = channels_;
  const int channels =
      outBus.numChannels < inForce ? outBus.numChannels : inForce;
  // An input channel that is missing or flagged silent is read as silence.
  const Sample* from[2] = {nullptr, nullptr};
  std::uint64_t silence = 0;
  for (int c = 0; c < channels; ++c) {
    const bool present = in != nullptr && c < inBus->numChannels &&
                         in[c] != nullptr &&
                         !(inBus->silenceFlags & (1ull << c));
    if (present) {
      from[c] = in[c];
    } else {
      silence |= 1ull << c;
    }
  }
  outBus.silenceFlags = silence;
  const bool metered = data.outputParameterChanges != nullptr;
  double peak = 0.0;

  Sample* to[2] = {nullptr, nullptr};
  bool whole = channels > 0;  // every channel has its buffers
  for (int c = 0; c < channels; ++c) {
    to[c] = out != nullptr ? out[c] : nullptr;
    whole = whole && to[c] != nullptr && from[c] != nullptr;
  }

  Stretch<Sample>& stretch = this->stretch<Sample>();
  Sample* const halves = stretch.halves;
  Sample* const gains[2] = {stretch.gains[0], stretch.gains[1]};
  const int samples = data.numSamples;
  for (int at = 0; at < samples;) {
    int count = samples - at;
    if (count > lfo_.cellRoom()) count = lfo_.cellRoom();
    if (!automation.empty()) {
      if (at > 0 && nextSwitch(automation) == at) {
        takeSwitches(automation, at, transport);
      }
      takeUnheardSteps(automation, at, samples);
      // Points of the leaping values at this sample are taken, so that the
      // stretch ends before their next.
      for (Follower* follower : {&smoothing_, &spread_, &offset_}) {
        follower->arrive(at);
      }
      const int nextPoint = nextSwitch(automation);
      const int nextLeapPoint = nextLeap(automation);
      const int next = nextPoint < nextLeapPoint ? nextPoint : nextLeapPoint;
      if (count > next - at) count = next - at;
    }
    // Where a moved gain reaches the curve, the curve takes over.
    if (lfo_.leading() && count > lfo_.leadLeft()) count = lfo_.leadLeft();
    if (count < 1) count = 1;  // never stalls, whatever the host's queues say

    Lfo::Motion motion;
    takeLeaps(at, count, motion);
    // Depth as heard: none when bypassed. While Bypass holds still, the
    // depths come halved, in the samples' own precision, ready for the
    // loops that turn the channels.
    const bool bypassSteady = bypass_.take(at, count, bypasses_);
    const double heard = 1.0 - bypass_.value();
    const bool depthSteady = bypassSteady
                                 ? depth_.take(at, count, halves, 0.5 * heard)
                                 : depth_.take(at, count, depths_);
    const bool rateSteady = rate_.take(at, count, rates_);
    // The increments, when Rate moves during these samples.
    if (!synced_ && rateSteady) {
      lfo_.setIncrement(rate_.value() / sampleRate_);
    } else if (!synced_) {
      for (int k = 0; k < count; ++k) rates_[k] /= sampleRate_;
      motion.increments = rates_;
    }
    const bool steady = depthSteady && bypassSteady;
    const double depth = depth_.value() * heard;
    if (!bypassSteady) {
      for (int k = 0; k < count; ++k) {
        const double d = depthSteady ? depth_.value() : depths_[k];
        halves[k] = static_cast<Sample>(0.5 * d * (1.0 - bypasses_[k]));
      }
    }
    // No depth: the input goes out bit for bit, not multiplied by 1.
    const bool untouched = steady && depth == 0.0 && !lfo_.leading();
    const bool still = motion.increments == nullptr &&
                       motion.smoothings == nullptr &&
                       motion.spreads == nullptr && motion.offsets == nullptr;
    // Mostly the gains lie on one cosine (or two, with Spread), which the
    // loops work out as they go; otherwise each channel's are worked out
    // first.
    Lfo::Curve<Sample> curve;
    bool onCurve = false;
    int arrays = 0;
    if (untouched) {
      lfo_.skip(count, motion);
    } else if (still && whole) {
      onCurve = lfo_.curve(count, depth, steady ? nullptr : halves, curve);
    }
    if (!untouched && !onCurve) {
      arrays = lfo_.channelGains(count, depth, steady ? nullptr : halves,
                                 motion, gains);
    }
    const Sample* channelGains[2] = {gains[0], gains[arrays == 2 ? 1 : 0]};

    const Sample* source[2] = {nullptr, nullptr};
    Sample* target[2] = {nullptr, nullptr};
    for (int c = 0; c < channels; ++c) {
      source[c] = from[c] != nullptr ? from[c] + at : nullptr;
      target[c] = to[c] != nullptr ? to[c] + at : nullptr;
    }
    if (onCurve) {
      const double written = applyCurve(curve, channels, source, target, count);
      peak = written > peak ? written : peak;
    } else if (!untouched && whole) {
      const double written =
          applyGains(channelGains, channels, source, target, count);
      peak = written > peak ? written : peak;
    }
    for (int c = 0; c < channels && !onCurve && !(whole && !untouched); ++c) {
      if (target[c] == nullptr) continue;
      if (source[c] == nullptr) {
        std::memset(target[c], 0, count * sizeof(Sample));
      } else if (untouched) {
        if (target[c] != source[c]) {
          std::memcpy(target[c], source[c], count * sizeof(Sample));
        }
      } else {
        applyGains(channelGains[c], source[c], target[c], count);
      }
      if (metered) {
        const double channelPeak = peakOf(target[c], count);
        peak = channelPeak > peak ? channelPeak : peak;
      }
    }
    at += count;
  }

  if (metered) {
    std::int32_t index = 0;
    const vst3::ParamID level = kOutputLevelId;
    vst3::IParamValueQueue* queue =
        data.outputParameterChanges->addParameterData(level, index);
    if (queue != nullptr) queue->addPoint(0, peak < 1.0 ? peak : 1.0, index);
    // Where the left channel's cycle has got to, for the panel.
    const vst3::ParamID cycle = kCycleId;
    queue = data.outputParameterChanges->addParameterData(cycle, index);
    if (queue != nullptr) queue->addPoint(0, lfo_.channelPhase(0), index);
  }
}

vst3::tresult Processor::process(vst3::ProcessData& data) {
  const int samples = data.numSamples > 0 ? data.numSamples : 0;
  if (samples > 0 && !audioRunning_.load(std::memory_order_relaxed)) {
    audioRunning_.store(true, std::memory_order_relaxed);
  }
  if (lfo_.channels() != channels_) lfo_.setChannels(channels_);
  // Targets a state set come first: a program change in this block steps
  // from them.
  takeNewTargets();
  Automation& automation = automation_;
  automation.start(data.inputParameterChanges, samples, taken_);
  // The host's controls and lanes learn of a program change's values from
  // the block it comes in.
  automation.reportPresets(data.outputParameterChanges);
  const Transport transport = readTransport(data.processContext);
  rate_.startBlock(automation.lane(kRateId));
  depth_.startBlock(automation.lane(kDepthId));
  bypass_.startBlock(automation.lane(kBypassId));
  smoothing_.startBlock(automation.lane(kSmoothingId));
  spread_.startBlock(automation.lane(kSpreadId));
  offset_.startBlock(automation.lane(kOffsetId));
  takeSwitches(automation, 0, transport);
  if (samples == 0 || data.numOutputs < 1 || data.outputs == nullptr) {
    // Nothing to play: points later in the block count from now on.
    for (Follower* follower :
         {&rate_, &depth_, &bypass_, &smoothing_, &spread_, &offset_}) {
      follower->takeRest();
    }
    for (int at = nextSwitch(automation); at < samples;
         at = nextSwitch(automation)) {
      takeSwitches(automation, at, transport);
    }
    keepTargets(automation);
    if (samples > 0) countBlock();
    return vst3::kResultOk;
  }
  followTransport(0, transport);
  if (data.symbolicSampleSize == vst3::kSample64) {
    run<double>(data, automation, transport, buffers64);
  } else {
    run<float>(data, automation, transport, buffers32);
  }
  keepTargets(automation);
  fresh_ = false;
  countBlock();
  return vst3::kResultOk;
}

}  // namespace quorvel
