/*
 * Loads the plug-in module under test, drives its processor and controller through the VST3 calls
 * a host makes, and computes the reference figures tests compare the output with. SetUp takes the
 * module from the embedded archive through bundleMember, or from a path set at build time.
 * RunningProcessor goes from createInstance through setup to start; run then cuts a signal into
 * blocks, and block makes the process call. ConnectedPlugin adds a controller and a HostHandler:
 * an edit reaches the controller at once but waits in the handler's queue until takeQueued hands
 * it out for a block. Calls are mostly checked with EXPECT, which records a failure and goes on,
 * so explicit null checks guard the steps that follow.
 */
#include "plugin_fixture.h"

#include <xmmintrin.h>

#ifdef __SANITIZE_ADDRESS__
// The sanitizer runtime's hooks on every allocation (gcc ships no header
// that declares them).
extern "C" int __sanitizer_install_malloc_and_free_hooks(
    void (*onAllocate)(const volatile void*, std::size_t),
    void (*onFree)(const volatile void*));
#endif

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>

#include "bundle/bundle_archive.h"
#include "test_support.h"

namespace {

// Allocations and frees made while a processor processes; the sanitized
// build counts them (the plug-in must make none on the audio thread).
int allocationsWhileProcessing = 0;
// True only around the process call in block, so the vectors the fixture itself builds before and
// after are not counted.
bool processing = false;

#ifdef __SANITIZE_ADDRESS__
// Runs inside the allocator, so it may only touch plain variables; allocating here would call the
// hook again.
void onAllocate(const volatile void*, std::size_t) {
  if (processing) ++allocationsWhileProcessing;
}
void onFree(const volatile void*) {
  if (processing) ++allocationsWhileProcessing;
}
// The initializer does the work: the hooks go in while this file's statics are set up, before main
// runs a test.
const int installed =
    __sanitizer_install_malloc_and_free_hooks(onAllocate, onFree);
#endif

const std::string kModuleInfo = "./Contents/Resources/moduleinfo.json";

// The reference points into the static document moduleInfo holds, so it stays valid after the
// return. Without a match the caller gets a null value, on which at() throws and ends the test.
const nlohmann::json& classInfo(const std::string& category) {
  for (const nlohmann::json& c : moduleInfo().at("Classes")) {
    if (c.at("Category").get<std::string>() == category) return c;
  }
  static const nlohmann::json none;
  ADD_FAILURE() << "no " << category << " in moduleinfo.json";
  return none;
}

}  // namespace

const nlohmann::json& moduleInfo() {
  // A text that is not JSON gives a discarded value, on which every lookup
  // throws, and so fails the test that makes it.
  static const nlohmann::json info =
      nlohmann::json::parse(bundleMember(kModuleInfo), nullptr, false);
  return info;
}

std::string cidOf(const std::string& category) {
  std::string cid(16, '\0');
  const std::string& hex = classInfo(category).at("CID").get<std::string>();
  // Both digits of a pair must exist: five characters give two bytes, since at i = 2 the test 5 <
  // 5 fails. Bytes without digits stay zero, and digits past the 32nd are ignored.
  for (size_t i = 0; i < 16 && 2 * i + 1 < hex.size(); ++i) {
    cid[i] = static_cast<char>(std::stoi(hex.substr(2 * i, 2), nullptr, 16));
  }
  return cid;
}

std::string bundleMember(const std::string& name) {
  // The size is passed because binary data can hold zero bytes, at which a C string would end.
  const std::string archive(reinterpret_cast<const char*>(bundleArchive),
                            bundleArchiveSize);
  for (const TarMember& member : tarMembers(archive)) {
    if (member.name == name) return member.data;
  }
  ADD_FAILURE() << name << " is not in the embedded archive";
  return "";
}

const char* iidBytes(const vst3::Uid& uid) {
  return reinterpret_cast<const char*>(uid.bytes);
}

std::string classIdOf(vst3::IPluginFactory* factory,
                      const std::string& category) {
  for (int i = 0; i < factory->countClasses(); ++i) {
    vst3::PClassInfo info;
    if (factory->getClassInfo(i, &info) == vst3::kResultOk &&
        info.category == category) {
      // The id is 16 raw bytes and may contain zeros, so its length is given. The fallback below
      // has the same length, so callers can hand on data() as a full id either way.
      return std::string(info.cid, 16);
    }
  }
  ADD_FAILURE() << "the factory has no " << category;
  return std::string(16, '\0');
}

void PluginHostTest::SetUp() {
  std::filesystem::path path = QUORVEL_PLUGIN_MODULE;
  if (path.empty()) {
    path = scratch_.path() / "Quorvel_1_1.so";
    // The stream is a temporary that closes at the end of this statement, so the whole file is
    // written out before PluginModule opens it.
    std::ofstream(path, std::ios::binary)
        << bundleMember("./Contents/x86_64-linux/Quorvel_1_1.so");
  }
  module_ = std::make_unique<PluginModule>(path);
  // A fatal failure in SetUp keeps the test body from running, so tests can use factory() without
  // checking it.
  ASSERT_TRUE(module_->loaded()) << path;
  ASSERT_NE(module_->factory(), nullptr);
}

// Follows the VST3 order: bus arrangement, setupProcessing and here also the state come while the
// component is inactive, so start() must be last. If an interface is missing it returns early with
// audio_ null, which ready() reports.
RunningProcessor::RunningProcessor(vst3::IPluginFactory* factory,
                                   double sampleRate, int sampleSize,
                                   const std::string& state,
                                   vst3::SpeakerArrangement arrangement,
                                   vst3::FUnknown* context, bool start)
    : sampleRate_(sampleRate),
      sampleSize_(sampleSize),
      channels_(arrangement == vst3::kMono ? 1 : 2) {
  void* obj = nullptr;
  const std::string cid = classIdOf(factory, "Audio Module Class");
  EXPECT_EQ(
      factory->createInstance(cid.data(), iidBytes(vst3::kIComponentIid), &obj),
      vst3::kResultOk);
  component_ = static_cast<vst3::IComponent*>(obj);
  if (component_ == nullptr) return;
  EXPECT_EQ(component_->initialize(context), vst3::kResultOk);
  EXPECT_EQ(
      component_->queryInterface(iidBytes(vst3::kIAudioProcessorIid), &obj),
      vst3::kResultOk);
  audio_ = static_cast<vst3::IAudioProcessor*>(obj);
  if (audio_ == nullptr) return;
  vst3::SpeakerArrangement in = arrangement, out = arrangement;
  EXPECT_EQ(audio_->setBusArrangements(&in, 1, &out, 1), vst3::kResultTrue);
  // 4096 is the largest block announced to the processor, so the sizes given to block and run must
  // not exceed it.
  vst3::ProcessSetup setup{0, sampleSize, 4096, sampleRate};
  EXPECT_EQ(audio_->setupProcessing(setup), vst3::kResultOk);
  // An empty state means none: setState is not called and the processor keeps its initial values.
  if (!state.empty()) {
    MemoryStream stream(state);
    EXPECT_EQ(component_->setState(&stream), vst3::kResultOk);
  }
  // The parameter hides the method of the same name, hence this->.
  if (start) this->start();
}

// Activation has to come before processing; stop() undoes the two in reverse. started_ makes a
// repeated call do nothing.
void RunningProcessor::start() {
  if (audio_ == nullptr || started_) return;
  EXPECT_EQ(component_->setActive(true), vst3::kResultOk);
  EXPECT_EQ(audio_->setProcessing(true), vst3::kResultOk);
  started_ = true;
}

void RunningProcessor::stop() {
  if (audio_ == nullptr || !started_) return;
  EXPECT_EQ(audio_->setProcessing(false), vst3::kResultOk);
  EXPECT_EQ(component_->setActive(false), vst3::kResultOk);
  started_ = false;
}

RunningProcessor::~RunningProcessor() {
  if (audio_ != nullptr) {
    stop();
    // Both pointers are interfaces of one counted object: after this release only the reference
    // from createInstance may remain, and releasing component_ must then bring the count to 0. Any
    // other count means a reference leaked or was dropped twice.
    EXPECT_EQ(audio_->release(), 1u);
  }
  if (component_ != nullptr) {
    EXPECT_EQ(component_->terminate(), vst3::kResultOk);
    EXPECT_EQ(component_->release(), 0u);
  }
}

// Fills float and double buffers alike but hands over only the set that matches sampleSize_. The
// results come back as doubles, so tests read both sizes the same way; in mono the second channel
// stays empty.
Stereo RunningProcessor::block(const Stereo& in, ParameterChanges* changes,
                               std::uint64_t silence,
                               std::uint64_t* outSilence) {
  const int n = static_cast<int>(in[0].size());
  // Input channels first, then as many output channels, which start as
  // garbage.
  std::array<std::vector<float>, 4> f;
  std::array<std::vector<double>, 4> d;
  float* f32[4];
  double* f64[4];
  // In stereo, indices 0 and 1 are inputs and 2 and 3 outputs; in mono, 0 is the input and 1 the
  // output. That is why the output pointers below start at channels_.
  for (int c = 0; c < 2 * channels_; ++c) {
    if (c < channels_) {
      f[c].assign(in[c].begin(), in[c].end());
      d[c] = in[c];
    } else {
      // A sample the processor fails to write comes out as 7 instead of passing for silence.
      f[c].assign(n, 7.0f);
      d[c].assign(n, 7.0);
    }
    f32[c] = f[c].data();
    f64[c] = d[c].data();
  }
  vst3::AudioBusBuffers inBus{}, outBus{};
  inBus.numChannels = outBus.numChannels = channels_;
  // The samples of a flagged channel are passed unchanged, not zeroed, so the output shows whether
  // the processor goes by the flag.
  inBus.silenceFlags = silence;
  const bool wide = sampleSize_ == vst3::kSample64;
  if (wide) {
    inBus.channelBuffers64 = f64;
    outBus.channelBuffers64 = f64 + channels_;
  } else {
    inBus.channelBuffers32 = f32;
    outBus.channelBuffers32 = f32 + channels_;
  }
  vst3::ProcessData data{};
  data.symbolicSampleSize = sampleSize_;
  data.numSamples = n;
  data.numInputs = data.numOutputs = 1;
  data.inputs = &inBus;
  data.outputs = &outBus;
  data.inputParameterChanges = changes;
  // Cleared even when no output changes are handed over, so outputChanges() never shows points of
  // an earlier block.
  meter_.clear();
  data.outputParameterChanges = giveOutputs_ ? &meter_ : nullptr;
  data.processContext = context_;
  // Flush to zero and denormals are zero: the processor's control bits.
  const unsigned modes = _mm_getcsr();
  if (flushDenormals_) _mm_setcsr(modes | 0x8040);
  // Reset and raised right before the call and lowered right after it: the vectors above and the
  // checks and copies below allocate too.
  allocationsWhileProcessing = 0;
  processing = true;
  const vst3::tresult result = audio_->process(data);
  processing = false;
  // Restored at once, so the test's own arithmetic keeps its denormals.
  _mm_setcsr(modes);
  EXPECT_EQ(result, vst3::kResultOk);
  EXPECT_EQ(allocationsWhileProcessing, 0) << "process allocated or freed";
  // Moved on only after the call, so the processor sees the position of the block's first sample.
  // At 120 BPM and 48 kHz, 480 samples add 480 * 120 / 60 / 48000 = 0.02 quarter notes.
  if (context_ != nullptr && (context_->state & vst3::kPlaying)) {
    context_->projectTimeSamples += n;
    context_->projectTimeMusic += n * context_->tempo / 60.0 / sampleRate_;
  }
  if (outSilence != nullptr) *outSilence = outBus.silenceFlags;
  Stereo out;
  for (int c = 0; c < channels_; ++c) {
    if (wide) {
      out[c] = d[c + channels_];
    } else {
      out[c].assign(f[c + channels_].begin(), f[c + channels_].end());
    }
  }
  return out;
}

Stereo RunningProcessor::run(const Stereo& in, int size,
                             const std::vector<Change>& changes) {
  Stereo out;
  // The last block may be shorter: 1000 samples at size 480 run as 480, 480 and 40. The size must
  // be above 0, or start would never advance.
  for (size_t start = 0; start < in[0].size(); start += size) {
    const size_t end = std::min(in[0].size(), start + size);
    Stereo part;
    for (int c = 0; c < channels_; ++c) {
      part[c].assign(in[c].begin() + start, in[c].begin() + end);
    }
    ParameterChanges queue;
    for (const Change& change : changes) {
      // The end is exclusive, so a change falls in exactly one block: with size 480, one at sample
      // 500 goes to the second block at offset 20. A change outside the signal is never handed in.
      if (change.at >= static_cast<int>(start) &&
          change.at < static_cast<int>(end)) {
        queue.set(change.id, change.normalized, change.at - start);
      }
    }
    const Stereo done = block(part, &queue);
    for (int c = 0; c < channels_; ++c) {
      out[c].insert(out[c].end(), done[c].begin(), done[c].end());
    }
  }
  return out;
}

vst3::tresult HostHandler::queryInterface(const vst3::TUID iid, void** obj) {
  if (vst3::sameUid(iid, vst3::kIComponentHandlerIid) ||
      vst3::sameUid(iid, vst3::kFUnknownIid)) {
    // By the COM rule the caller receives a counted pointer and must release it; ConnectedPlugin's
    // destructor checks that the controller did.
    addRef();
    *obj = this;
    return vst3::kResultOk;
  }
  *obj = nullptr;
  return vst3::kNoInterface;
}

vst3::tresult HostHandler::beginEdit(vst3::ParamID) {
  // endEdit takes it down again, so balanced gestures leave 0 and an end without a begin leaves a
  // negative count.
  ++openGestures_;
  return vst3::kResultOk;
}

vst3::tresult HostHandler::performEdit(vst3::ParamID id,
                                       vst3::ParamValue normalized) {
  // Rounded once up front, so the host's copy, the queue and the echo to the controller all carry
  // the same value.
  const double kept = keep(normalized);
  hostValues_[id] = kept;
  queue(id, kept);
  if (controller_ != nullptr) controller_->setParamNormalized(id, kept);
  return vst3::kResultOk;
}

vst3::tresult HostHandler::endEdit(vst3::ParamID) {
  --openGestures_;
  return vst3::kResultOk;
}

vst3::tresult HostHandler::restartComponent(std::int32_t) {
  ++restarts_;
  return vst3::kResultOk;
}

// With floats, 0.1 comes back as about 0.1000000015. Rounding a kept value again changes nothing,
// so hostEdit may pass its result through setHostValue, which rounds too.
double HostHandler::keep(double normalized) const {
  return floats_ ? static_cast<double>(static_cast<float>(normalized))
                 : normalized;
}

void HostHandler::setHostValue(vst3::ParamID id, double normalized) {
  hostValues_[id] = keep(normalized);
}

double HostHandler::hostValue(vst3::ParamID id) const {
  const auto found = hostValues_.find(id);
  // Normalized values lie between 0 and 1, so -1 cannot be mistaken for one.
  return found == hostValues_.end() ? -1.0 : found->second;
}

void HostHandler::queue(vst3::ParamID id, double normalized) {
  queued_.emplace_back(id, normalized);
}

// Ids keep the order in which they first appeared, with their latest value: (1, 0.2), (3, 0.5),
// (1, 0.7) gives (1, 0.7), (3, 0.5). The queue is emptied, so each edit is handed out at most
// once.
std::vector<std::pair<vst3::ParamID, double>> HostHandler::takeQueued() {
  std::vector<std::pair<vst3::ParamID, double>> last;
  for (const auto& [id, value] : queued_) {
    const auto same = std::find_if(
        last.begin(), last.end(), [&](const auto& e) { return e.first == id; });
    if (same == last.end()) {
      last.emplace_back(id, value);
    } else {
      same->second = value;
    }
  }
  queued_.clear();
  return last;
}

ConnectedPlugin::ConnectedPlugin(vst3::IPluginFactory* factory,
                                 HostApplication& host, bool floats,
                                 int sampleSize)
    : host_(host),
      handler_(floats),
      processor_(factory, kRate, sampleSize, "", vst3::kStereo, &host, false) {
  if (!processor_.ready()) return;
  void* obj = nullptr;
  EXPECT_EQ(factory->createInstance(
                classIdOf(factory, "Component Controller Class").data(),
                iidBytes(vst3::kIEditControllerIid), &obj),
            vst3::kResultOk);
  controller_ = static_cast<vst3::IEditController*>(obj);
  if (controller_ == nullptr) return;
  EXPECT_EQ(controller_->initialize(&host_), vst3::kResultOk);
  // Cleared so that a query that writes nothing leaves null, not the controller's pointer from
  // above.
  obj = nullptr;
  EXPECT_EQ(processor_.component()->queryInterface(
                iidBytes(vst3::kIConnectionPointIid), &obj),
            vst3::kResultOk);
  processorPoint_ = static_cast<vst3::IConnectionPoint*>(obj);
  obj = nullptr;
  EXPECT_EQ(
      controller_->queryInterface(iidBytes(vst3::kIConnectionPointIid), &obj),
      vst3::kResultOk);
  controllerPoint_ = static_cast<vst3::IConnectionPoint*>(obj);
  if (processorPoint_ == nullptr || controllerPoint_ == nullptr) return;
  // Each proxy wraps one side's point and is connected to the other side's real point, so messages
  // in both directions pass through a proxy that can count its references.
  processorSide_ = std::make_unique<ConnectionProxy>(processorPoint_);
  controllerSide_ = std::make_unique<ConnectionProxy>(controllerPoint_);
  EXPECT_EQ(processorSide_->connect(controllerPoint_), vst3::kResultOk);
  EXPECT_EQ(controllerSide_->connect(processorPoint_), vst3::kResultOk);
  EXPECT_EQ(controller_->setComponentHandler(&handler_), vst3::kResultOk);
  handler_.echoTo(controller_);
}

// The order matters: disconnect while both points are alive, then release the points, then
// terminate. processorPoint_ must be released here because processor_ is destroyed after this
// body, and its destructor expects no references beyond its own two.
ConnectedPlugin::~ConnectedPlugin() {
  if (processorSide_ != nullptr) {
    EXPECT_EQ(processorSide_->disconnect(controllerPoint_), vst3::kResultOk);
    EXPECT_EQ(controllerSide_->disconnect(processorPoint_), vst3::kResultOk);
    EXPECT_EQ(processorSide_->references(), 0) << "proxy kept";
    EXPECT_EQ(controllerSide_->references(), 0) << "proxy kept";
  }
  if (processorPoint_ != nullptr) processorPoint_->release();
  if (controller_ != nullptr) {
    // Stops the echo before the controller goes, so a late performEdit cannot call into it.
    handler_.echoTo(nullptr);
    if (controllerPoint_ != nullptr) controllerPoint_->release();
    EXPECT_EQ(controller_->terminate(), vst3::kResultOk);
    // Checked after terminate, by which time the controller must have released its handler; the
    // handler's own initial reference is not counted.
    EXPECT_EQ(handler_.references(), 0) << "component handler kept";
    EXPECT_EQ(controller_->release(), 0u) << "controller kept";
  }
}

void ConnectedPlugin::panelEdit(vst3::ParamID id, double normalized) {
  handler_.beginEdit(id);
  // The controller first takes the exact value; performEdit then echoes the host's copy, so with
  // floats it ends up holding the rounded one.
  controller_->setParamNormalized(id, normalized);
  handler_.performEdit(id, normalized);
  handler_.endEdit(id);
}

// No gesture is opened and performEdit is not involved, because the edit starts in the host and
// the handler need not be told of it.
void ConnectedPlugin::hostEdit(vst3::ParamID id, double normalized) {
  const double kept = handler_.keep(normalized);
  handler_.setHostValue(id, kept);
  controller_->setParamNormalized(id, kept);
  handler_.queue(id, kept);
}

SavedPlugin ConnectedPlugin::save() {
  MemoryStream component, controller;
  EXPECT_EQ(processor_.component()->getState(&component), vst3::kResultOk);
  EXPECT_EQ(controller_->getState(&controller), vst3::kResultOk);
  return {component.bytes(), controller.bytes()};
}

// The host's copies are read back once in each order. For kAll that happens before the
// controller's own state is set, so later changes from that state do not reach them.
void ConnectedPlugin::load(const SavedPlugin& saved, LoadOrder order) {
  auto readBack = [this] {
    for (vst3::ParamID id : kSavedParamIds) {
      handler_.setHostValue(id, controller_->getParamNormalized(id));
    }
  };
  if (order != LoadOrder::kControllerAlone) {
    MemoryStream forProcessor(saved.component);
    EXPECT_EQ(processor_.component()->setState(&forProcessor), vst3::kResultOk);
  }
  if (order == LoadOrder::kAll || order == LoadOrder::kWithoutControllerState) {
    // A new stream over the same bytes, as the processor's setState may have moved the first one's
    // position.
    MemoryStream forController(saved.component);
    EXPECT_EQ(controller_->setComponentState(&forController), vst3::kResultOk);
    // Hosts read the values back here, before the controller's own state.
    readBack();
  }
  if (order == LoadOrder::kAll || order == LoadOrder::kControllerAlone) {
    MemoryStream own(saved.controller);
    EXPECT_EQ(controller_->setState(&own), vst3::kResultOk);
  }
  // The two orders that skipped the component state have not read back yet.
  if (order != LoadOrder::kAll && order != LoadOrder::kWithoutControllerState) {
    readBack();
  }
}

// The expected layout is 12 bytes of header, 26 doubles and one more for the preset, 12 + 27 * 8 =
// 228 bytes; a state of any other size gives an empty result.
std::vector<double> ConnectedPlugin::processorValues() {
  MemoryStream saved;
  const size_t count = kSavedParamIds.size();
  // The values, then the preset's index.
  if (processor_.component()->getState(&saved) != vst3::kResultOk ||
      saved.bytes().size() != 12 + (count + 1) * sizeof(double)) {
    return {};
  }
  std::vector<double> values(count);
  // Copied rather than read in place, since offset 12 is not aligned for a double.
  std::memcpy(values.data(), saved.bytes().data() + 12, count * sizeof(double));
  return values;
}

int ConnectedPlugin::processorPreset() {
  MemoryStream saved;
  const size_t count = kSavedParamIds.size();
  if (processor_.component()->getState(&saved) != vst3::kResultOk ||
      saved.bytes().size() != 12 + (count + 1) * sizeof(double)) {
    return -1;
  }
  double preset = -1;
  // The preset follows the 26 values, at byte 12 + 26 * 8 = 220, and is stored as a double like
  // them.
  std::memcpy(&preset, saved.bytes().data() + 12 + count * sizeof(double),
              sizeof preset);
  return static_cast<int>(preset);
}

std::vector<std::string> ConnectedPlugin::controllerTexts() {
  std::vector<std::string> texts;
  for (vst3::ParamID id : kSavedParamIds) {
    // Zeroed for every parameter, so a call that writes nothing gives an empty text and not the
    // previous one.
    vst3::String128 text{};
    controller_->getParamStringByValue(id, controller_->getParamNormalized(id),
                                       text);
    texts.push_back(narrow(text));
  }
  return texts;
}

std::vector<std::string> ConnectedPlugin::hostTexts() {
  std::vector<std::string> texts;
  for (vst3::ParamID id : kSavedParamIds) {
    vst3::String128 text{};
    // An id the host has no copy of is asked for with -1, so load or set the values before
    // comparing these texts with controllerTexts.
    controller_->getParamStringByValue(id, handler_.hostValue(id), text);
    texts.push_back(narrow(text));
  }
  return texts;
}

// Positions here match the state's doubles and each preset's plain values, so a reordering must be
// made in all three. Ids 5 and 11 are absent because the processor reports them as output changes;
// 10, the preset, is stored after these values.
const std::vector<vst3::ParamID> kSavedParamIds = {
    0,  1,  2,  3,  4,  6,  7,  8,  9,  12, 13, 14, 15,
    16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28};

namespace {

// The default pattern: full, off, full, off, ...
const std::vector<double> kOnOff = {100, 0, 100, 0, 100, 0, 100, 0,
                                    100, 0, 100, 0, 100, 0, 100, 0};

// The nine values up to Offset, then Symmetry and the 16 steps.
std::vector<double> preset(std::vector<double> plain, double symmetry = 50.0,
                           const std::vector<double>& steps = kOnOff) {
  // Nine values, the symmetry and 16 steps make 26, one for each id in kSavedParamIds.
  plain.push_back(symmetry);
  plain.insert(plain.end(), steps.begin(), steps.end());
  return plain;
}

}  // namespace

// Rate (Hz), Depth (%), Bypass, Sync, Division (0 1/1 to 13 1/32, 2 1/2,
// 5 1/4, 7 1/8 dotted, 8 1/8, 9 1/8 triplet, 11 1/16, 12 1/16 triplet),
// Shape (0 Sine, 1 Triangle, 2 Square, 3 Ramp Up, 4 Ramp Down, 5 Random,
// 6 Pattern), Smoothing (%), Spread and Offset (degrees); Symmetry (%) and
// the steps (%).
const std::vector<FactoryPreset> kFactoryPresets = {
    {"Default", preset({4.00, 50.0, 0, 0, 8, 0, 0, 0, 0})},
    {"Amp Tremolo", preset({5.50, 65.0, 0, 0, 8, 0, 0, 0, 0})},
    {"Gentle Swell", preset({1.00, 70.0, 0, 1, 2, 3, 40, 0, 0})},
    {"Chopper 1/8", preset({4.00, 100.0, 0, 1, 8, 2, 5, 0, 0})},
    {"Chopper 1/16", preset({8.00, 100.0, 0, 1, 11, 2, 3, 0, 0})},
    {"Gate 1/8T", preset({6.00, 100.0, 0, 1, 9, 4, 5, 0, 0})},
    {"Stutter 1/16T", preset({12.00, 100.0, 0, 1, 12, 2, 0, 0, 0})},
    {"Offbeat Chop", preset({2.00, 100.0, 0, 1, 5, 2, 10, 0, 180})},
    {"Ping-Pong 1/8", preset({4.00, 100.0, 0, 1, 8, 2, 10, 180, 0})},
    {"Auto-Pan", preset({1.00, 100.0, 0, 0, 8, 0, 0, 180, 0})},
    {"Slow Wide Pan", preset({0.20, 100.0, 0, 0, 8, 0, 0, 180, 90})},
    {"Random Flutter", preset({8.00, 40.0, 0, 0, 8, 5, 60, 90, 0})},
    {"Dotted Pulse", preset({2.67, 80.0, 0, 1, 7, 4, 10, 0, 0})},
    {"Sidechain Pump", preset({2.00, 90.0, 0, 1, 5, 3, 15, 0, 0})},
    {"Soft Throb", preset({2.00, 60.0, 0, 1, 5, 1, 0, 0, 0})},
    {"Stereo Shimmer", preset({7.00, 35.0, 0, 0, 8, 0, 0, 120, 0})},
    {"Trance Gate", preset({0.50, 100.0, 0, 1, 0, 6, 4, 0, 0}, 50.0,
                           {100, 0, 100, 100, 0, 100, 100, 0, 100, 0, 100, 100,
                            0, 100, 0, 100})},
    {"Half-Time Chop",
     preset({0.50, 100.0, 0, 1, 0, 6, 6, 0, 0}, 50.0,
            {100, 100, 100, 0, 0, 0, 100, 0, 100, 100, 100, 0, 0, 0, 0, 0})},
    {"Swing Gate", preset({0.50, 100.0, 0, 1, 0, 6, 5, 0, 0}, 66.7)},
    {"Accent Steps", preset({0.50, 70.0, 0, 1, 0, 6, 10, 0, 0}, 50.0,
                            {100, 30, 60, 30, 100, 30, 60, 30, 100, 30, 60, 30,
                             100, 30, 60, 30})},
    {"Leaning Pulse", preset({1.00, 70.0, 0, 1, 2, 1, 0, 0, 0}, 25.0)},
};

double presetNormalized(int index) {
  // The first preset maps to 0 and the last to 1, so 21 presets lie 1/20 apart: index 5 gives
  // 0.25.
  return static_cast<double>(index) / (kFactoryPresets.size() - 1);
}

vst3::ProcessContext playingFromTheStart() {
  vst3::ProcessContext context{};
  context.state =
      vst3::kPlaying | vst3::kTempoValid | vst3::kProjectTimeMusicValid;
  // Two quarter notes a second. The position stays at zero from the initialization above; block
  // moves it on once the context is given to follow().
  context.tempo = 120;
  context.sampleRate = kRate;
  return context;
}

int presetIndex(const std::string& name) {
  for (int i = 0; i < kPresetCount; ++i) {
    if (name == kFactoryPresets[i].name) return i;
  }
  ADD_FAILURE() << "no preset " << name;
  // A valid index even after the failure, so the caller can still look up a preset.
  return 0;
}

std::string presetState(const std::vector<double>& plain, int preset) {
  return quorvelState(plain, preset);
}

std::string presetState(int preset) {
  return presetState(kFactoryPresets[preset].plain, preset);
}

// Pairs values with ids by position and stops at the shorter list. The controller does the
// conversion and formatting, so the result can be compared directly with controllerTexts or
// hostTexts.
std::vector<std::string> textsOf(vst3::IEditController* controller,
                                 const std::vector<double>& plain) {
  std::vector<std::string> texts;
  for (size_t i = 0; i < plain.size() && i < kSavedParamIds.size(); ++i) {
    const vst3::ParamID id = kSavedParamIds[i];
    vst3::String128 text{};
    controller->getParamStringByValue(
        id, controller->plainParamToNormalized(id, plain[i]), text);
    texts.push_back(narrow(text));
  }
  return texts;
}

Stereo testSignal(double sampleRate, int samples) {
  Stereo s;
  for (int n = 0; n < samples; ++n) {
    // Rounded to float and widened again, so block's conversion to 32 bits loses nothing; 0.75 is
    // exact in binary anyway.
    s[0].push_back(
        static_cast<float>(0.5 * std::sin(2 * kPi * 440 * n / sampleRate)));
    s[1].push_back(0.75);
  }
  return s;
}

// Inverts hz = 0.1 + 19.9 * normalized: 0.1 Hz gives 0, 20 Hz gives 1 and 4 Hz about 0.196.
double rateNormalized(double hz) { return (hz - 0.1) / 19.9; }

double largestStep(const Channel& out) {
  double largest = 0;
  // Starts at the second sample, so an empty or one-sample channel gives 0.
  for (size_t n = 1; n < out.size(); ++n) {
    largest = std::max(largest, std::fabs(out[n] - out[n - 1]));
  }
  return largest;
}

const Format kFormats[4] = {
    {44100, vst3::kSample32, "44.1 kHz, 32-bit"},
    {96000, vst3::kSample32, "96 kHz, 32-bit"},
    {44100, vst3::kSample64, "44.1 kHz, 64-bit"},
    {96000, vst3::kSample64, "96 kHz, 64-bit"},
};

Stereo ones(int samples) {
  return {Channel(samples, 1.0), Channel(samples, 1.0)};
}

// Full gain at phase 0, 1 - depth at half a cycle: depth 0.5 gives 1, 0.75 and 0.5 at phases 0,
// 0.25 and 0.5. shapeGainAt's sine reduces to the same formula.
double gainAt(double phase, double depth) {
  return 1 - depth * (1 - std::cos(2 * kPi * phase)) / 2;
}

// floor rounds down for negative numbers too, so -0.25 gives 0.75 and the result stays a position
// within a cycle.
double fraction(double x) { return x - std::floor(x); }

const char* const kShapeNames[6] = {"Sine",    "Triangle",  "Square",
                                    "Ramp Up", "Ramp Down", "Random"};

double randomLevelOf(std::int64_t cycle) {
  // Unsigned arithmetic wraps by definition, so negative cycle numbers work as well.
  std::uint64_t z = static_cast<std::uint64_t>(cycle) + 0x9E3779B97F4A7C15u;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
  z ^= z >> 31;
  // The divisor is 2 to the 53rd, and 53 bits fit a double exactly, so the level is below 1 and
  // carries no rounding.
  return static_cast<double>(z >> 11) / 9007199254740992.0;
}

double edgeOf(double smoothing, double hertz) {
  // At 4 Hz, smoothing 0.1 gives max(0.004, 0.05) = 0.05 cycles, and smoothing 0 gives 0.004. For
  // a positive rate the lower bound keeps the width above zero, which shapeGainAt divides by; at
  // the upper bound of 0.5 the square's two edges just meet.
  return std::min(0.5, std::max(0.001 * hertz, smoothing / 2));
}

double shapeGainAt(int shape, double phase, double depth, double edge) {
  const double whole = std::floor(phase);
  const double p = phase - whole, w = edge;
  // (1 - cos(pi t)) / 2: an edge's way from 0 at t = 0 to 1 at t = 1.
  const auto rise = [](double t) { return (1 - std::cos(kPi * t)) / 2; };
  // Stays 0 for an index outside the six cases, which gives a gain of 1 - depth.
  double level = 0;
  switch (shape) {
    case kSine:
      level = (1 + std::cos(2 * kPi * p)) / 2;
      break;
    case kTriangle:
      level = std::fabs(1 - 2 * p);
      break;
    case kSquare:
      // The edges are centred on 0.25 and 0.75. With w = 0.1 the level is 1 up to 0.2, falls to 0
      // by 0.3 and rises again from 0.7 to 0.8; at p = 0.25 it is 0.5.
      level = p < 0.25 - w / 2   ? 1
              : p < 0.25 + w / 2 ? 1 - rise((p - 0.25 + w / 2) / w)
              : p < 0.75 - w / 2 ? 0
              : p < 0.75 + w / 2 ? rise((p - 0.75 + w / 2) / w)
                                 : 1;
      break;
    case kRampUp:
      // The ramp is compressed into 1 - w so that the fall back to 0 ends exactly at the cycle's
      // end. With w = 0.1, p = 0.45 gives 0.5 on the way up and p = 0.95 gives 0.5 on the way
      // down.
      level = p < 1 - w ? p / (1 - w) : 1 - rise((p - 1 + w) / w);
      break;
    case kRampDown:
      level = p < 1 - w ? 1 - p / (1 - w) : rise((p - 1 + w) / w);
      break;
    case kRandom: {
      const auto cycle = static_cast<std::int64_t>(whole);
      const double a = randomLevelOf(cycle), b = randomLevelOf(cycle + 1);
      // Holds this cycle's level, then glides to the next one's, reaching it at the boundary so
      // that consecutive cycles join without a jump. With w = 0.2, a = 0.3 and b = 0.7, p = 0.9
      // gives 0.5.
      level = p < 1 - w ? a : a + (b - a) * rise((p - 1 + w) / w);
      break;
    }
  }
  // Level 1 leaves the signal alone and level 0 takes away the full depth: depth 0.8 at level 0.25
  // gives 1 - 0.8 * 0.75 = 0.4.
  return 1 - depth * (1 - level);
}

std::string notFinite(const Stereo& out) {
  for (const Channel& channel : out) {
    for (size_t n = 0; n < channel.size(); ++n) {
      if (!std::isfinite(channel[n])) {
        // Reports only the first such sample, searching the left channel before the right, and
        // does not say which channel it was in.
        return "sample " + std::to_string(n) + " is " +
               std::to_string(channel[n]);
      }
    }
  }
  return "";
}
