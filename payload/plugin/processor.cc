#include "plugin/processor.h"

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <thread>

#include "plugin/automation.h"
#include "plugin/engine/gain_kernels.h"
#include "plugin/plugin_info.h"
#include "plugin/presets.h"
#include "plugin/state.h"

namespace quorvel {
namespace {

constexpr double kRampSeconds = 0.01;
// The tempo a synced cycle follows is kept within these, in quarter notes a
// minute.
constexpr double kSlowestTempo = 1.0;
constexpr double kFastestTempo = 1000.0;

float** buffers32(vst3::AudioBusBuffers& bus) { return bus.channelBuffers32; }
double** buffers64(vst3::AudioBusBuffers& bus) { return bus.channelBuffers64; }

// A parameter's plain value for each of what the sound follows: Rate in
// Hz, Bypass off or on, Depth and Smoothing as shares of 100 %, Spread and
// Offset in cycles of 360 degrees.
double plainPerFollowed(ParamId id) {
  switch (id) {
    case kDepthId:
    case kSmoothingId:
      return 100.0;
    case kSpreadId:
    case kOffsetId:
      return 360.0;
    default:
      return 1.0;
  }
}

double followed(ParamId id, double plain) {
  return plain / plainPerFollowed(id);
}

// How the followers take a point's normalized value.
Range followedRange(ParamId id) {
  const Param& p = param(id);
  return Range{followed(id, p.min), followed(id, p.max), p.stepCount};
}

Shape shapeOf(double plain) {
  const int index = static_cast<int>(plain);
  return static_cast<Shape>(index < 0                ? 0
                            : index >= kShapeCount ? kShapeCount - 1
                                                   : index);
}

bool isMainAudio(std::int32_t type, std::int32_t dir, std::int32_t index) {
  return type == vst3::kAudio &&
         (dir == vst3::kInput || dir == vst3::kOutput) && index == 0;
}

// A hold on the processor's pending edits for the calling thread, as long as
// it lives: it waits its turn, or, when the host may be calling from the
// audio thread, tries once and may not get it.
class PendingHold {
 public:
  PendingHold(std::atomic_flag& flag, bool wait) : flag_(flag) {
    held_ = !flag_.test_and_set(std::memory_order_acquire);
    while (!held_ && wait) {
      std::this_thread::yield();
      held_ = !flag_.test_and_set(std::memory_order_acquire);
    }
  }
  PendingHold(const PendingHold&) = delete;
  PendingHold& operator=(const PendingHold&) = delete;
  ~PendingHold() {
    if (held_) flag_.clear(std::memory_order_release);
  }

  bool held() const { return held_; }

 private:
  std::atomic_flag& flag_;
  bool held_;
};

}  // namespace

Processor* Processor::create() {
  // Aligned as its buffers ask, so that the loops over them never straddle
  // a cache line with a vector.
  constexpr std::size_t kAlign = alignof(Processor);
  constexpr std::size_t kSize = (sizeof(Processor) + kAlign - 1) / kAlign * kAlign;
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
  const Settings defaults;
  setTargets(defaults);
  // The controller starts from the defaults too.
  for (ParamId id : kSavedIds) pending_.heard[id] = defaults.plain[id];
  for (bool& edited : pending_.edited) edited = false;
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
  heardAll(settings);
  setTargets(settings);
  // Some hosts load the processor's state alone: the controller learns of
  // it here, whatever else the host does.
  link_.send(kStateLoadedMessage, settings);
  return vst3::kResultOk;
}

vst3::tresult Processor::getState(vst3::IBStream* state) {
  Settings settings;
  for (ParamId id : kSavedIds) settings.plain[id] = targets_[id];
  settings.preset = preset_;
  {
    // Edits pending with no block processed since they came are saved: the
    // audio stopped without processing being switched off (as Ardour's
    // engine stops), and the host's queues never brought them. While blocks
    // still flow, a save can fall between a host's late echo of automation
    // and the next block, and then saves the echo: it differs from what
    // plays only in a parameter automation moves, by as far as the
    // automation moved while the host was echoing it (its display's
    // refresh, some tens of milliseconds), and the automation sets that
    // parameter again when the song plays. The sound never takes it from
    // here: the next block drops it.
    PendingHold hold(pendingHeld_, true);
    overlayPending(settings, false);
  }
  return writeState(state, settings) ? vst3::kResultOk : vst3::kResultFalse;
}

void Processor::heardAll(const Settings& settings) {
  PendingHold hold(pendingHeld_, true);
  for (ParamId id : kSavedIds) pending_.heard[id] = settings.plain[id];
  pending_.heardPreset = settings.preset;
  clearPending();
}

void Processor::clearPending() {
  for (bool& edited : pending_.edited) edited = false;
  pending_.presetEdited = false;
  pending_.any = false;
}

void Processor::keepPending(const Settings& settings) {
  PendingHold hold(pendingHeld_, true);
  const std::uint64_t now = blocks_.load(std::memory_order_acquire);
  // Edits a block was processed after are the queues' already: dropped.
  if (pending_.at != now) clearPending();
  // A message carries every saved value; the edits are those it changed
  // since the controller's last word, so that a value the host never told
  // the controller of (automation it does not echo) is not taken back to
  // the controller's.
  for (ParamId id : kSavedIds) {
    const double value = settings.plain[id];
    if (value != pending_.heard[id]) {
      pending_.values[id] = value;
      pending_.edited[id] = true;
      pending_.any = true;
    }
    pending_.heard[id] = value;
  }
  // The preset chosen travels the same way (a preset chosen from the host's
  // menu while the engine is stopped).
  if (settings.preset != pending_.heardPreset) {
    pending_.preset = settings.preset;
    pending_.presetEdited = true;
    pending_.any = true;
  }
  pending_.heardPreset = settings.preset;
  pending_.at = now;
}

bool Processor::overlayPending(Settings& settings, bool clear) {
  if (!pending_.any) return false;
  const bool unplayed = blocks_.load(std::memory_order_acquire) == pending_.at;
  if (unplayed) {
    for (ParamId id : kSavedIds) {
      if (pending_.edited[id]) settings.plain[id] = pending_.values[id];
    }
    if (pending_.presetEdited) settings.preset = pending_.preset;
  }
  if (!unplayed || clear) clearPending();
  return unplayed;
}

void Processor::settlePending(bool wait) {
  PendingHold hold(pendingHeld_, wait);
  if (!hold.held()) return;
  Settings settings;
  for (ParamId id : kSavedIds) settings.plain[id] = targets_[id];
  settings.preset = preset_;
  if (overlayPending(settings, true)) setTargets(settings);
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
        keepPending(settings);
      } else {
        heardAll(settings);
        setTargets(settings);
      }
      return vst3::kResultOk;
    case MessageKind::kStateLoaded:
      heardAll(settings);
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
      default:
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
  while (automation.lane(kShapeId).take(at, value)) {
    // The first sample after processing starts follows no sound: no lead.
    lfo_.setShape(shapeOf(toPlain(kShapeId, value)), heardDepth(),
                  !fresh_ || at > 0);
  }
  if (moved && at > 0) followTransport(at, transport);
}

int Processor::nextSwitch(const Automation& automation) {
  int next = automation.lane(kSyncId).nextOffset();
  for (ParamId id : {kDivisionId, kShapeId}) {
    const int at = automation.lane(id).nextOffset();
    next = at < next ? at : next;
  }
  return next;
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
    lfo_.setSpread(spreadSteady ? spread_.value() : spreads_[0], depth,
                   smooth);
  }
  if (offsetSteady || offset_.leapt()) {
    lfo_.setOffset(offsetSteady ? offset_.value() : offsets_[0], depth,
                   smooth);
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

void Processor::keepTargets(const Automation& automation) {
  if (automation.lastPreset() >= 0) preset_ = automation.lastPreset();
  if (automation.empty()) return;
  bool touched = false;
  for (ParamId id : kSavedIds) touched = touched || automation.lane(id).touched();
  if (!touched) return;
  double reached[kSavedIdLimit] = {};
  reached[kRateId] = rate_.target();
  reached[kDepthId] = depth_.target() * plainPerFollowed(kDepthId);
  reached[kBypassId] = bypass_.target();
  reached[kSyncId] = sync_ ? 1.0 : 0.0;
  reached[kDivisionId] = division_;
  reached[kShapeId] = static_cast<double>(lfo_.shape());
  reached[kSmoothingId] = smoothing_.target() * plainPerFollowed(kSmoothingId);
  reached[kSpreadId] = spread_.target() * plainPerFollowed(kSpreadId);
  reached[kOffsetId] = offset_.target() * plainPerFollowed(kOffsetId);
  for (ParamId id : kSavedIds) {
    if (!automation.lane(id).touched()) continue;
    // A preset's value is kept as the preset has it, not as it came back
    // from its normalized value.
    const double kept = automation.endsOnPreset(id)
                            ? presetValue(automation.lastPreset(), id)
                            : reached[id];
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
