#ifndef QUORVEL_TESTS_PLUGIN_FIXTURE_H_
#define QUORVEL_TESTS_PLUGIN_FIXTURE_H_

// The Quorvel module loaded for a test, a processor driven as a host drives
// it, and the signals and figures the plug-in's tests share: the module
// comes from the bundle archive the utility embeds, or, for the sanitizer
// run, from QUORVEL_PLUGIN_MODULE.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <utility>
#include <vector>

#include "plugin_host.h"
#include "sandbox.h"

using Channel = std::vector<double>;
// Both channels of a stereo signal; a mono one has only the first.
using Stereo = std::array<Channel, 2>;

constexpr double kPi = 3.141592653589793;

// A member of the embedded bundle archive, by name ("./Contents/...").
std::string bundleMember(const std::string& name);

// The bundle's moduleinfo.json, read once.
const nlohmann::json& moduleInfo();

// The class id moduleinfo.json gives the class of `category`.
std::string cidOf(const std::string& category);

const char* iidBytes(const vst3::Uid& uid);

// The class id of the factory's class of `category`.
std::string classIdOf(vst3::IPluginFactory* factory,
                      const std::string& category);

// The module under test, loaded once per test from a scratch folder.
class PluginHostTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override { module_.reset(); }

  vst3::IPluginFactory* factory() { return module_->factory(); }

  template <typename Interface>
  Interface* create(const std::string& category, const vst3::Uid& iid) {
    void* obj = nullptr;
    EXPECT_EQ(factory()->createInstance(classIdOf(factory(), category).data(),
                                        iidBytes(iid), &obj),
              vst3::kResultOk);
    return static_cast<Interface*>(obj);
  }

  ScratchDir scratch_;
  std::unique_ptr<PluginModule> module_;
};

// A processor set up, active and processing, as a host runs it.
class RunningProcessor {
 public:
  // One parameter change at a sample of the run.
  struct Change {
    int at;
    vst3::ParamID id;
    double normalized;
  };

  // Stereo unless `arrangement` says otherwise (vst3::kMono). Initialized
  // with `context` (none when null); with `start` false it is set up but
  // neither active nor processing until start().
  RunningProcessor(vst3::IPluginFactory* factory, double sampleRate,
                   int sampleSize, const std::string& state = "",
                   vst3::SpeakerArrangement arrangement = vst3::kStereo,
                   vst3::FUnknown* context = nullptr, bool start = true);
  RunningProcessor(const RunningProcessor&) = delete;
  RunningProcessor& operator=(const RunningProcessor&) = delete;
  ~RunningProcessor();

  bool ready() const { return audio_ != nullptr; }
  // Switches the processor and processing on, or both off.
  void start();
  void stop();
  vst3::IComponent* component() { return component_; }
  vst3::IAudioProcessor* audio() { return audio_; }

  // Hands `context` in with every block from now on (null: none). While it
  // says the transport plays, each block moves its position on by the
  // block's length at its tempo, as a host's transport moves.
  void follow(vst3::ProcessContext* context) { context_ = context; }

  // Processes from now on with denormal numbers flushed to zero, as audio
  // threads run.
  void flushDenormals() { flushDenormals_ = true; }

  // Hands the processor no output parameter changes from now on, as a host
  // may (or hands them again).
  void giveOutputChanges(bool give) { giveOutputs_ = give; }
  // What the last block wrote to its output parameter changes.
  const OutputChanges& outputChanges() const { return meter_; }

  // Processes one block; input channels flagged in `silence` are read as
  // silence. Returns the output and its silence flags.
  Stereo block(const Stereo& in, ParameterChanges* changes = nullptr,
               std::uint64_t silence = 0, std::uint64_t* outSilence = nullptr);

  // Processes `in` in blocks of `size` samples with `changes`, each handed
  // in with the block its sample falls in.
  Stereo run(const Stereo& in, int size,
             const std::vector<Change>& changes = {});

  // The output level the last block reported, and how many points it wrote.
  double outputLevel() const { return meter_.last(5); }
  int outputLevelPoints() const { return meter_.points(5); }
  // The cycle position the last block reported, and how many points.
  double cyclePosition() const { return meter_.last(11); }
  int cyclePositionPoints() const { return meter_.points(11); }

 private:
  double sampleRate_;
  int sampleSize_;
  int channels_;
  vst3::IComponent* component_ = nullptr;
  vst3::IAudioProcessor* audio_ = nullptr;
  vst3::ProcessContext* context_ = nullptr;
  bool flushDenormals_ = false;
  bool giveOutputs_ = true;
  bool started_ = false;
  OutputChanges meter_;
};

// The host's component handler for a connected plug-in. It keeps the
// host's copy of each value (rounded to a 32-bit float when `floats`, as
// hosts built on some frameworks keep them), echoes each edit to the
// controller's setParamNormalized as hosts do, and queues it for the
// processor's next block. It counts calls to restartComponent.
class HostHandler : public vst3::IComponentHandler {
 public:
  explicit HostHandler(bool floats) : floats_(floats) {}
  HostHandler(const HostHandler&) = delete;
  HostHandler& operator=(const HostHandler&) = delete;

  // The controller edits are echoed to (none when null).
  void echoTo(vst3::IEditController* controller) { controller_ = controller; }

  vst3::tresult queryInterface(const vst3::TUID iid, void** obj) override;
  std::uint32_t addRef() override { return ++references_; }
  std::uint32_t release() override { return --references_; }
  vst3::tresult beginEdit(vst3::ParamID id) override;
  vst3::tresult performEdit(vst3::ParamID id,
                            vst3::ParamValue normalized) override;
  vst3::tresult endEdit(vst3::ParamID id) override;
  vst3::tresult restartComponent(std::int32_t flags) override;

  // A value as the host keeps it.
  double keep(double normalized) const;
  // Sets the host's copy of `id`, as the host does when it reads a value
  // back or its own controls change it.
  void setHostValue(vst3::ParamID id, double normalized);
  // The host's copy of `id`; -1 if it never had one.
  double hostValue(vst3::ParamID id) const;
  // Queues `normalized` for the processor's next block.
  void queue(vst3::ParamID id, double normalized);
  // The edits queued since the last call, the last of each parameter, as
  // the changes at the start of a block.
  std::vector<std::pair<vst3::ParamID, double>> takeQueued();

  int references() const { return references_ - 1; }
  int restarts() const { return restarts_; }
  int openGestures() const { return openGestures_; }

 private:
  bool floats_;
  vst3::IEditController* controller_ = nullptr;
  std::map<vst3::ParamID, double> hostValues_;
  std::vector<std::pair<vst3::ParamID, double>> queued_;
  int references_ = 1;
  int restarts_ = 0;
  int openGestures_ = 0;
};

// How a host loads a saved plug-in: the processor's state, then the same
// bytes as the controller's component state, then the controller's own
// state; or only the first two; or the processor's state alone; or only
// the controller's own state.
enum class LoadOrder {
  kAll,
  kWithoutControllerState,
  kProcessorAlone,
  kControllerAlone
};

// What a host saves of a plug-in: the processor's and the controller's
// states.
struct SavedPlugin {
  std::string component;
  std::string controller;
};

// A processor and its controller as a connecting host holds them: both
// initialized with `host` as context and joined through a proxy per side,
// the controller's edits going to a HostHandler. The processor is set up
// (stereo, 48 kHz, `sampleSize`) but neither active nor processing until
// processor().start(). Disconnects, terminates and releases both at the
// end, checking that nothing is left held.
class ConnectedPlugin {
 public:
  ConnectedPlugin(vst3::IPluginFactory* factory, HostApplication& host,
                  bool floats = false, int sampleSize = vst3::kSample64);
  ConnectedPlugin(const ConnectedPlugin&) = delete;
  ConnectedPlugin& operator=(const ConnectedPlugin&) = delete;
  ~ConnectedPlugin();

  bool ready() const { return controller_ != nullptr && processor_.ready(); }
  RunningProcessor& processor() { return processor_; }
  vst3::IEditController* controller() { return controller_; }
  HostHandler& handler() { return handler_; }
  // The proxies that carry the processor's messages to the controller,
  // and the controller's to the processor.
  ConnectionProxy& processorProxy() { return *processorSide_; }
  ConnectionProxy& controllerProxy() { return *controllerSide_; }

  // An edit as the plug-in's own panel makes it: the controller takes the
  // value, then the host hears of it in a gesture.
  void panelEdit(vst3::ParamID id, double normalized);
  // An edit in the host's own controls: the host keeps the value, sets it
  // in the controller and queues it for the processor.
  void hostEdit(vst3::ParamID id, double normalized);

  SavedPlugin save();
  // Loads `saved` as a host does in `order`; then the host reads every
  // value back through getParamNormalized, as hosts do after loading.
  void load(const SavedPlugin& saved, LoadOrder order);

  // The processor's state as plain values, in the order of
  // kSavedParamIds; empty if it gives none that reads. And the index of the
  // preset it holds as chosen (-1 if none reads).
  std::vector<double> processorValues();
  int processorPreset();
  // Each saved parameter's text in the controller now, and in the host's
  // copy (getParamStringByValue of each).
  std::vector<std::string> controllerTexts();
  std::vector<std::string> hostTexts();

 private:
  HostApplication& host_;
  HostHandler handler_;
  RunningProcessor processor_;
  vst3::IEditController* controller_ = nullptr;
  vst3::IConnectionPoint* processorPoint_ = nullptr;
  vst3::IConnectionPoint* controllerPoint_ = nullptr;
  std::unique_ptr<ConnectionProxy> processorSide_;
  std::unique_ptr<ConnectionProxy> controllerSide_;
};

// The ids of the parameters a state saves, in the order it saves them.
extern const std::vector<vst3::ParamID> kSavedParamIds;

// The factory presets as the README lists them: each one's name and the
// plain value of every saved parameter, in the order of kSavedParamIds.
struct FactoryPreset {
  const char* name;
  std::vector<double> plain;
};
extern const std::vector<FactoryPreset> kFactoryPresets;

// The preset parameter's normalized value for preset `index`.
double presetNormalized(int index);

// How many presets the plug-in has (kFactoryPresets lists each).
constexpr int kPresetCount = 21;

// The index of the preset named `name`.
int presetIndex(const std::string& name);

// A saved state with `plain` (in the order of kSavedParamIds) and `preset`
// chosen; or with preset `preset` chosen as it is.
std::string presetState(const std::vector<double>& plain, int preset);
std::string presetState(int preset);

// The texts of the saved parameters at these plain values (in the order of
// kSavedParamIds).
std::vector<std::string> textsOf(vst3::IEditController* controller,
                                 const std::vector<double>& plain);

// A transport playing at 120 BPM from the start of the song.
vst3::ProcessContext playingFromTheStart();

// A test signal that every sample size carries exactly: a 440 Hz sine on the
// left, a constant on the right.
Stereo testSignal(double sampleRate, int samples);

// Normalized values of the parameters.
double rateNormalized(double hz);

// The largest step between neighbouring samples.
double largestStep(const Channel& out);

struct Format {
  double sampleRate;
  int sampleSize;
  const char* name;
};

extern const Format kFormats[4];

// The sample rate the sound tests run at, the parameters' ids, and the
// samples a 10 ms ramp takes at that rate.
constexpr double kRate = 48000;
constexpr vst3::ParamID kRate_ = 0, kDepth = 1, kBypass = 2, kSync = 3,
                        kDivision = 4, kShape = 6, kSmoothing = 7, kSpread = 8,
                        kOffset = 9, kPreset = 10, kCycle = 11, kSymmetry = 12,
                        kFirstStep = 13, kLastStep = 28;
constexpr int kRampSamples = 481;

// A signal of `samples` ones on both channels: in 64 bits, what comes out
// is the gain itself.
Stereo ones(int samples);

// The gain the plug-in applies at phase `phase` (in cycles) and `depth`.
double gainAt(double phase, double depth);

// `x` less its whole part: where in a cycle a phase of `x` cycles is.
double fraction(double x);

// The shapes, by the index Shape's list gives them, and their names.
enum ShapeIndex { kSine, kTriangle, kSquare, kRampUp, kRampDown, kRandom };
extern const char* const kShapeNames[6];

// Random's level for cycle number `cycle`, 0 to 1: the splitmix64
// finisher of the number, its top 53 bits as a fraction.
double randomLevelOf(std::int64_t cycle);

// The width of an edge, in cycles, at Smoothing `smoothing` (0 to 1) and
// `hertz` cycles a second: the larger of 1 ms and smoothing times half a
// cycle, at most half a cycle.
double edgeOf(double smoothing, double hertz);

// The gain of shape `shape` at `phase` cycles (its whole part is the cycle's
// number, for Random), depth `depth` (0 to 1) and edge width `edge` (cycles),
// as the README's formulas give it.
double shapeGainAt(int shape, double phase, double depth, double edge);

// The samples of `out` that are not finite numbers, as text; empty if none.
std::string notFinite(const Stereo& out);

#endif  // QUORVEL_TESTS_PLUGIN_FIXTURE_H_
