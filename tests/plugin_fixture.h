#ifndef QUORVEL_TESTS_PLUGIN_FIXTURE_H_
#define QUORVEL_TESTS_PLUGIN_FIXTURE_H_

// The Quorvel module loaded for a test, a processor driven as a host drives
// it, and the signals and figures the plug-in's tests share: the module
// comes from the bundle archive the utility embeds, or, for the sanitizer
// run, from QUORVEL_PLUGIN_MODULE.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <string>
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

  // Stereo unless `arrangement` says otherwise (vst3::kMono).
  RunningProcessor(vst3::IPluginFactory* factory, double sampleRate,
                   int sampleSize, const std::string& state = "",
                   vst3::SpeakerArrangement arrangement = vst3::kStereo);
  RunningProcessor(const RunningProcessor&) = delete;
  RunningProcessor& operator=(const RunningProcessor&) = delete;
  ~RunningProcessor();

  bool ready() const { return audio_ != nullptr; }
  vst3::IComponent* component() { return component_; }
  vst3::IAudioProcessor* audio() { return audio_; }

  // Hands `context` in with every block from now on (null: none). While it
  // says the transport plays, each block moves its position on by the
  // block's length at its tempo, as a host's transport moves.
  void follow(vst3::ProcessContext* context) { context_ = context; }

  // Processes from now on with denormal numbers flushed to zero, as audio
  // threads run.
  void flushDenormals() { flushDenormals_ = true; }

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
  OutputChanges meter_;
};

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
                        kDivision = 4, kShape = 6, kSmoothing = 7,
                        kSpread = 8, kOffset = 9, kCycle = 11;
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
