#include "plugin/processor.h"

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "plugin/followed_values.h"
#include "plugin/plugin_info.h"
#include "plugin/settings/state.h"

namespace quorvel {
namespace {

constexpr double kRampSeconds = 0.01;

bool isMainAudio(std::int32_t type, std::int32_t dir, std::int32_t index) {
  return type == vst3::kAudio &&
         (dir == vst3::kInput || dir == vst3::kOutput) && index == 0;
}

}  // namespace

Processor* Processor::create() {
  // Aligned as its buffers ask, so that the loops over them never straddle
  // a cache line with a vector.
  constexpr std::size_t kAlign = alignof(Processor);
  constexpr std::size_t kSize =
      (sizeof(Processor) + kAlign - 1) / kAlign * kAlign;
  void* memory = std::aligned_alloc(kAlign, kSize);
  return memory == nullptr ? nullptr : new (memory) Processor();
}

Processor::Processor()
    : rate_(followedRange(kRateId)),
      depth_(followedRange(kDepthId)),
      bypass_(followedRange(kBypassId)),
      smoothing_(followedRange(kSmoothingId)),
      spread_(followedRange(kSpreadId)),
      offset_(followedRange(kOffsetId)) {
  setTargets(Settings());
  for (Follower* follower : {&smoothing_, &spread_, &offset_}) {
    follower->setLeaps(true);
  }
  vst3::ProcessSetup setup{0, vst3::kSample32, 0, sampleRate_};
  setupProcessing(setup);
  reset();
}

vst3::tresult Processor::queryInterface(const vst3::TUID iid, void** obj) {
  if (obj == nullptr) return vst3::kInvalidArgument;
  if (vst3::sameUid(iid, vst3::kFUnknownIid) ||
      vst3::sameUid(iid, vst3::kIPluginBaseIid) ||
      vst3::sameUid(iid, vst3::kIComponentIid)) {
    *obj = static_cast<vst3::IComponent*>(this);
  } else if (vst3::sameUid(iid, vst3::kIAudioProcessorIid)) {
    *obj = static_cast<vst3::IAudioProcessor*>(this);
  } else if (vst3::sameUid(iid, vst3::kIProcessContextRequirementsIid)) {
    *obj = static_cast<vst3::IProcessContextRequirements*>(this);
  } else if (vst3::sameUid(iid, vst3::kIConnectionPointIid)) {
    *obj = static_cast<vst3::IConnectionPoint*>(this);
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

vst3::tresult Processor::initialize(vst3::FUnknown* context) {
  link_.initialize(context);
  return vst3::kResultOk;
}

vst3::tresult Processor::terminate() {
  link_.drop();
  return vst3::kResultOk;
}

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
  const bool stereo = channels_ == 2;
  std::memset(&bus, 0, sizeof bus);
  bus.mediaType = vst3::kAudio;
  bus.direction = dir;
  bus.channelCount = channels_;
  const char* name = dir == vst3::kInput ? (stereo ? "Stereo In" : "Mono In")
                                         : (stereo ? "Stereo Out" : "Mono Out");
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
  settlePending(true);
  if (state) {
    reset();
  } else {
    audioRunning_ = false;
  }
  return vst3::kResultOk;
}

void Processor::setTargets(const Settings& settings) {
  for (ParamId id : kSavedIds) targets_[id] = settings.plain[id];
  preset_ = settings.preset;
  // After the targets: the audio thread reads them again once it sees this.
  ++stateWrites_;
}

vst3::tresult Processor::setState(vst3::IBStream* state) {
  Settings settings;
  if (!readState(state, settings)) return vst3::kResultFalse;
  pending_.heardAll(settings);
  setTargets(settings);
  // Some hosts load the processor's state alone: the controller learns of
  // it here, whatever else the host does.
  link_.send(kStateLoadedMessage, settings);
  return vst3::kResultOk;
}

Settings Processor::targets() const {
  Settings settings;
  for (ParamId id : kSavedIds) settings.plain[id] = targets_[id];
  settings.preset = preset_;
  return settings;
}

vst3::tresult Processor::getState(vst3::IBStream* state) {
  Settings settings = targets();
  // Edits pending with no block processed since they came are saved: the
  // audio stopped without processing being switched off (as Ardour's engine
  // stops), and the host's queues never brought them. While blocks still
  // flow, a save can fall between a host's late echo of automation and the
  // next block, and then saves the echo: it differs from what plays only in
  // a parameter automation moves, by as far as the automation moved while
  // the host was echoing it (its display's refresh, some tens of
  // milliseconds), and the automation sets that parameter again when the
  // song plays. The sound never takes it from here: the next block drops it.
  pending_.overlay(settings, blocks_.load(std::memory_order_acquire));
  return writeState(state, settings) ? vst3::kResultOk : vst3::kResultFalse;
}

void Processor::settlePending(bool wait) {
  Settings settings = targets();
  if (pending_.settle(settings, blocks_.load(std::memory_order_acquire),
                      wait)) {
    setTargets(settings);
  }
}

vst3::tresult Processor::connect(vst3::IConnectionPoint* other) {
  return link_.connect(other);
}

vst3::tresult Processor::disconnect(vst3::IConnectionPoint* other) {
  return link_.disconnect(other);
}

vst3::tresult Processor::notify(vst3::IMessage* message) {
  if (message == nullptr) return vst3::kInvalidArgument;
  Settings settings;
  switch (readMessage(message, settings)) {
    case MessageKind::kValues:
      if (audioRunning_) {
        // While audio runs, the same edits come in the host's queues, and a
        // late copy must not pull the sound back: kept until blocks show
        // which it was, never handed to the sound from here.
        pending_.keep(settings, blocks_.load(std::memory_order_acquire));
      } else {
        pending_.heardAll(settings);
        setTargets(settings);
      }
      return vst3::kResultOk;
    case MessageKind::kStateLoaded:
      pending_.heardAll(settings);
      setTargets(settings);
      return vst3::kResultOk;
    case MessageKind::kUnknown:
      break;
  }
  return vst3::kResultFalse;
}

vst3::tresult Processor::setBusArrangements(vst3::SpeakerArrangement* inputs,
                                            std::int32_t numIns,
                                            vst3::SpeakerArrangement* outputs,
                                            std::int32_t numOuts) {
  if (numIns != 1 || numOuts != 1 || inputs == nullptr || outputs == nullptr ||
      inputs[0] != outputs[0]) {
    return vst3::kResultFalse;
  }
  if (inputs[0] == vst3::kStereo) {
    channels_ = 2;
  } else if (inputs[0] == vst3::kMono) {
    channels_ = 1;
  } else {
    return vst3::kResultFalse;
  }
  return vst3::kResultTrue;
}

vst3::tresult Processor::getBusArrangement(std::int32_t dir, std::int32_t index,
                                           vst3::SpeakerArrangement& arr) {
  if (!isMainAudio(vst3::kAudio, dir, index)) return vst3::kInvalidArgument;
  arr = channels_ == 2 ? vst3::kStereo : vst3::kMono;
  return vst3::kResultOk;
}

vst3::tresult Processor::canProcessSampleSize(std::int32_t size) {
  return size == vst3::kSample32 || size == vst3::kSample64
             ? vst3::kResultTrue
             : vst3::kResultFalse;
}

std::uint32_t Processor::getLatencySamples() { return 0; }

vst3::tresult Processor::setupProcessing(vst3::ProcessSetup& setup) {
  // A rate that is not a number, below a sample a second (where the cycle
  // would turn by more than any count of cycles a double holds), infinite or
  // too high to count the ramp's samples in an int is refused.
  if (!(setup.sampleRate >= 1.0 && setup.sampleRate * kRampSeconds < INT_MAX) ||
      canProcessSampleSize(setup.symbolicSampleSize) != vst3::kResultTrue) {
    return vst3::kInvalidArgument;
  }
  sampleRate_ = setup.sampleRate;
  const int rampSamples = static_cast<int>(sampleRate_ * kRampSeconds) + 1;
  // Each value crosses its whole range in one ramp at the most; Smoothing,
  // Spread and Offset take a steeper path as a leap.
  rate_.setSlew((toPlain(kRateId, 1.0) - toPlain(kRateId, 0.0)) / rampSamples);
  depth_.setSlew(1.0 / rampSamples);
  bypass_.setSlew(1.0 / rampSamples);
  for (ParamId id : {kSmoothingId, kSpreadId, kOffsetId}) {
    const Range range = followedRange(id);
    Follower& follower = id == kSmoothingId ? smoothing_
                         : id == kSpreadId  ? spread_
                                            : offset_;
    follower.setSlew((range.max - range.min) / rampSamples);
  }
  lfo_.setRampSamples(rampSamples);
  lfo_.setSampleRate(sampleRate_);
  return vst3::kResultOk;
}

vst3::tresult Processor::setProcessing(vst3::TBool state) {
  // Some hosts call this from the audio thread: it only tries to take the
  // pending edits, and if the main thread holds them at that moment, they
  // stay pending (getState still saves them while no block follows).
  settlePending(false);
  if (state) {
    reset();
  } else {
    audioRunning_ = false;
  }
  return vst3::kResultOk;
}

std::uint32_t Processor::getTailSamples() { return 0; }

std::uint32_t Processor::getProcessContextRequirements() {
  return vst3::kNeedProjectTimeMusic | vst3::kNeedTempo |
         vst3::kNeedTransportState;
}

}  // namespace quorvel
