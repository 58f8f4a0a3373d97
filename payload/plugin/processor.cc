#include "processor.h"

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "plugin_info.h"

namespace quorvel {
namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr double kRampSeconds = 0.01;
constexpr int kChunk = 64;

float** buffers32(vst3::AudioBusBuffers& bus) { return bus.channelBuffers32; }
double** buffers64(vst3::AudioBusBuffers& bus) { return bus.channelBuffers64; }

bool isMainAudio(std::int32_t type, std::int32_t dir, std::int32_t index) {
  return type == vst3::kAudio &&
         (dir == vst3::kInput || dir == vst3::kOutput) && index == 0;
}

}  // namespace

void Ramp::snap(double to) {
  value = target = to;
  step = 0.0;
  remaining = 0;
}

void Ramp::moveTo(double to, int samples) {
  if (to == target) return;
  target = to;
  remaining = samples;
  step = (target - value) / samples;
}

double Ramp::next() {
  if (remaining > 0) {
    value = --remaining == 0 ? target : value + step;
  }
  return value;
}

Processor* Processor::create() {
  void* memory = std::malloc(sizeof(Processor));
  return memory == nullptr ? nullptr : new (memory) Processor();
}

vst3::tresult Processor::queryInterface(const vst3::TUID iid, void** obj) {
  if (obj == nullptr) return vst3::kInvalidArgument;
  if (vst3::sameUid(iid, vst3::kFUnknownIid) ||
      vst3::sameUid(iid, vst3::kIPluginBaseIid) ||
      vst3::sameUid(iid, vst3::kIComponentIid)) {
    *obj = static_cast<vst3::IComponent*>(this);
  } else if (vst3::sameUid(iid, vst3::kIAudioProcessorIid)) {
    *obj = static_cast<vst3::IAudioProcessor*>(this);
  } else {
    *obj = nullptr;
    return vst3::kNoInterface;
  }
  addRef();
  return vst3::kResultOk;
}

std::uint32_t Processor::addRef() { return ++references_; }

std::uint32_t Processor::release() {
  const std::uint32_t left = --references_;
  if (left == 0) {
    this->~Processor();
    std::free(this);
  }
  return left;
}

vst3::tresult Processor::initialize(vst3::FUnknown*) { return vst3::kResultOk; }

vst3::tresult Processor::terminate() { return vst3::kResultOk; }

vst3::tresult Processor::getControllerClassId(vst3::TUID classId) {
  if (classId == nullptr) return vst3::kInvalidArgument;
  std::memcpy(classId, info::kControllerCid, 16);
  return vst3::kResultOk;
}

vst3::tresult Processor::setIoMode(std::int32_t) { return vst3::kResultOk; }

std::int32_t Processor::getBusCount(std::int32_t type, std::int32_t dir) {
  return isMainAudio(type, dir, 0) ? 1 : 0;
}

vst3::tresult Processor::getBusInfo(std::int32_t type, std::int32_t dir,
                                    std::int32_t index, vst3::BusInfo& bus) {
  if (!isMainAudio(type, dir, index)) return vst3::kInvalidArgument;
  std::memset(&bus, 0, sizeof bus);
  bus.mediaType = vst3::kAudio;
  bus.direction = dir;
  bus.channelCount = 2;
  const char* name = dir == vst3::kInput ? "Stereo In" : "Stereo Out";
  for (int i = 0; name[i] != '\0'; ++i) bus.name[i] = name[i];
  bus.busType = vst3::kMain;
  bus.flags = vst3::kDefaultActive;
  return vst3::kResultOk;
}

vst3::tresult Processor::getRoutingInfo(vst3::RoutingInfo&,
                                        vst3::RoutingInfo&) {
  return vst3::kNotImplemented;
}

vst3::tresult Processor::activateBus(std::int32_t type, std::int32_t dir,
                                     std::int32_t index, vst3::TBool) {
  return isMainAudio(type, dir, index) ? vst3::kResultOk
                                       : vst3::kInvalidArgument;
}

vst3::tresult Processor::setActive(vst3::TBool state) {
  if (state) reset();
  return vst3::kResultOk;
}

vst3::tresult Processor::setState(vst3::IBStream* state) {
  Settings settings;
  if (!readState(state, settings)) return vst3::kResultFalse;
  rate_ = settings.rate;
  depth_ = settings.depth;
  bypass_ = settings.bypass;
  sync_ = settings.sync;
  division_ = settings.division;
  return vst3::kResultOk;
}

vst3::tresult Processor::getState(vst3::IBStream* state) {
  const Settings settings{rate_, depth_, bypass_, sync_, division_};
  return writeState(state, settings) ? vst3::kResultOk : vst3::kResultFalse;
}

vst3::tresult Processor::setBusArrangements(vst3::SpeakerArrangement* inputs,
                                            std::int32_t numIns,
                                            vst3::SpeakerArrangement* outputs,
                                            std::int32_t numOuts) {
  const bool stereo = numIns == 1 && numOuts == 1 && inputs != nullptr &&
                      outputs != nullptr && inputs[0] == vst3::kStereo &&
                      outputs[0] == vst3::kStereo;
  return stereo ? vst3::kResultTrue : vst3::kResultFalse;
}

vst3::tresult Processor::getBusArrangement(std::int32_t dir, std::int32_t index,
                                           vst3::SpeakerArrangement& arr) {
  if (!isMainAudio(vst3::kAudio, dir, index)) return vst3::kInvalidArgument;
  arr = vst3::kStereo;
  return vst3::kResultOk;
}

vst3::tresult Processor::canProcessSampleSize(std::int32_t size) {
  return size == vst3::kSample32 || size == vst3::kSample64
             ? vst3::kResultTrue
             : vst3::kResultFalse;
}

std::uint32_t Processor::getLatencySamples() { return 0; }

vst3::tresult Processor::setupProcessing(vst3::ProcessSetup& setup) {
  // A rate that is not a number, infinite or too high to count the ramp's
  // samples in an int is refused.
  if (!(setup.sampleRate > 0.0 && setup.sampleRate * kRampSeconds < INT_MAX) ||
      canProcessSampleSize(setup.symbolicSampleSize) != vst3::kResultTrue) {
    return vst3::kInvalidArgument;
  }
  sampleRate_ = setup.sampleRate;
  rampSamples_ = static_cast<int>(sampleRate_ * kRampSeconds) + 1;
  return vst3::kResultOk;
}

vst3::tresult Processor::setProcessing(vst3::TBool state) {
  if (state) reset();
  return vst3::kResultOk;
}

std::uint32_t Processor::getTailSamples() { return 0; }

void Processor::reset() {
  phase_ = 0.0;
  rateRamp_.snap(rate_);
  depthRamp_.snap(depth_ / 100.0);
  bypassRamp_.snap(bypass_);
}

void Processor::readChanges(vst3::IParameterChanges* changes) {
  const std::int32_t count = changes ? changes->getParameterCount() : 0;
  for (std::int32_t i = 0; i < count; ++i) {
    vst3::IParamValueQueue* queue = changes->getParameterData(i);
    if (queue == nullptr) continue;
    const vst3::ParamID id = queue->getParameterId();
    const std::int32_t points = queue->getPointCount();
    std::int32_t offset = 0;
    double value = 0.0;
    // A value that is not a number says nothing; the target stays.
    if (points <= 0 ||
        queue->getPoint(points - 1, offset, value) != vst3::kResultOk ||
        std::isnan(value)) {
      continue;
    }
    const double plain = toPlain(id, value);
    if (id == kRateId) rate_ = plain;
    if (id == kDepthId) depth_ = plain;
    if (id == kBypassId) bypass_ = plain;
    if (id == kSyncId) sync_ = plain;
    if (id == kDivisionId) division_ = plain;
  }
}

bool Processor::nextGains(double* gains, int count) {
  const bool bypassed = bypassRamp_.remaining == 0 && bypassRamp_.value == 1.0;
  for (int i = 0; i < count; ++i) {
    const double depth = depthRamp_.next();
    const double wet = 1.0 - bypassRamp_.next();
    const double gain = 1.0 - depth * (1.0 - std::cos(kTwoPi * phase_)) / 2.0;
    gains[i] = 1.0 - wet * (1.0 - gain);
    phase_ += rateRamp_.next() / sampleRate_;
    if (phase_ >= 1.0) phase_ -= 1.0;
  }
  return bypassed;
}

template <typename Sample>
void Processor::run(vst3::ProcessData& data,
                    Sample** (*buffers)(vst3::AudioBusBuffers&)) {
  vst3::AudioBusBuffers& outBus = data.outputs[0];
  Sample** out = buffers(outBus);
  vst3::AudioBusBuffers* inBus = data.numInputs > 0 ? data.inputs : nullptr;
  Sample** in = inBus != nullptr ? buffers(*inBus) : nullptr;
  const int channels = outBus.numChannels < 2 ? outBus.numChannels : 2;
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

  double gains[kChunk];
  for (int start = 0; start < data.numSamples; start += kChunk) {
    const int count =
        data.numSamples - start < kChunk ? data.numSamples - start : kChunk;
    const bool bypassed = nextGains(gains, count);
    for (int c = 0; c < channels; ++c) {
      if (out == nullptr || out[c] == nullptr) continue;
      Sample* to = out[c] + start;
      const Sample* source = from[c] ? from[c] + start : nullptr;
      for (int i = 0; i < count; ++i) {
        if (source == nullptr) {
          to[i] = 0;
        } else if (bypassed) {
          to[i] = source[i];
        } else {
          to[i] = static_cast<Sample>(source[i] * gains[i]);
        }
      }
    }
  }
}

vst3::tresult Processor::process(vst3::ProcessData& data) {
  readChanges(data.inputParameterChanges);
  rateRamp_.moveTo(rate_, rampSamples_);
  depthRamp_.moveTo(depth_ / 100.0, rampSamples_);
  bypassRamp_.moveTo(bypass_, rampSamples_);
  if (data.numSamples <= 0 || data.numOutputs < 1 || data.outputs == nullptr) {
    return vst3::kResultOk;
  }
  if (data.symbolicSampleSize == vst3::kSample64) {
    run<double>(data, buffers64);
  } else {
    run<float>(data, buffers32);
  }
  writeOutputLevel(data);
  return vst3::kResultOk;
}

void Processor::writeOutputLevel(vst3::ProcessData& data) {
  if (data.outputParameterChanges == nullptr) return;
  double peak = 0.0;
  vst3::AudioBusBuffers& bus = data.outputs[0];
  for (int c = 0; c < bus.numChannels && c < 2; ++c) {
    if (bus.silenceFlags & (1ull << c)) continue;
    for (int i = 0; i < data.numSamples; ++i) {
      const double v = data.symbolicSampleSize == vst3::kSample64
                           ? (bus.channelBuffers64 && bus.channelBuffers64[c]
                                  ? bus.channelBuffers64[c][i]
                                  : 0.0)
                           : (bus.channelBuffers32 && bus.channelBuffers32[c]
                                  ? bus.channelBuffers32[c][i]
                                  : 0.0);
      peak = std::fmax(peak, std::fabs(v));
    }
  }
  std::int32_t index = 0;
  const vst3::ParamID id = kOutputLevelId;
  vst3::IParamValueQueue* queue =
      data.outputParameterChanges->addParameterData(id, index);
  if (queue != nullptr) queue->addPoint(0, peak > 1.0 ? 1.0 : peak, index);
}

}  // namespace quorvel
