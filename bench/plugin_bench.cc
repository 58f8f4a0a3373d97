// Measures what the Quorvel plug-in costs a host: the module in the archive
// the utility embeds, loaded as a host loads it, processing blocks of audio,
// against copying the same channels with memcpy in the same run.
//
//   plugin_bench [REPETITIONS [MODULE [FIGURE]]]
//
// REPETITIONS: default 21, at least 5; medians are reported. MODULE: another
// build of the module to measure instead, such as an earlier one ("" for the
// archive's). FIGURE: only the figures whose names contain this text. A
// module from before Symmetry and the Pattern is set up with state version 3,
// and the figures it cannot play are shown as not in it.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bundle/bundle_archive.h"
#include "plugin_host.h"
#include "sandbox.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

constexpr double kSampleRate = 48000;
// Frames each measurement processes: about a fifth of a second of work at
// the plug-in's target cost, long enough to swamp the clock's own cost.
constexpr int kFramesPerRun = 1 << 22;
constexpr char kModule[] = "./Contents/x86_64-linux/Quorvel_1_1.so";

void expect(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "plugin_bench: %s\n", what);
  std::exit(2);
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The module out of the embedded archive, unpacked by the system's tar.
fs::path unpackModule(const fs::path& folder) {
  const fs::path archive = folder / "bundle.tar";
  std::ofstream(archive, std::ios::binary)
      .write(reinterpret_cast<const char*>(bundleArchive),
             static_cast<std::streamsize>(bundleArchiveSize));
  const std::string command = "tar -xf '" + archive.string() + "' -C '" +
                              folder.string() + "' " + kModule;
  expect(std::system(command.c_str()) == 0, "tar could not unpack the module");
  return folder / kModule;
}

// The shapes, by their index in the Shape parameter's list.
enum ShapeIndex {
  kSine,
  kTriangle,
  kSquare,
  kRampUp,
  kRampDown,
  kRandom,
  kPattern
};

// The parameter a figure's automation moves.
enum Moved { kNothing, kDepthMoves, kStepMoves };

// How a figure runs the plug-in.
struct Setup {
  int sampleSize;  // vst3::kSample32 or kSample64
  int blockFrames;
  Moved moved;  // a point of Depth or of Step 1 every 64 samples
  bool synced;  // Sync on, the transport playing at 120 BPM
  int shape = kSine;
  double smoothing = 0.0;  // percent
  double spread = 0.0;     // degrees
  double symmetry = 50.0;  // percent
};

// The plug-in set up, active and processing, with its buffers and the
// automation of a run made in advance, so that timing a block times the
// plug-in and nothing of the host's.
class Bench {
 public:
  Bench(vst3::IPluginFactory* factory, const Setup& setup) : setup_(setup) {
    const std::string cid = processorCid(factory);
    void* obj = nullptr;
    expect(factory->createInstance(
               cid.data(),
               reinterpret_cast<const char*>(vst3::kIComponentIid.bytes),
               &obj) == vst3::kResultOk,
           "no processor");
    component_ = static_cast<vst3::IComponent*>(obj);
    expect(component_->queryInterface(
               reinterpret_cast<const char*>(vst3::kIAudioProcessorIid.bytes),
               &obj) == vst3::kResultOk,
           "no IAudioProcessor");
    audio_ = static_cast<vst3::IAudioProcessor*>(obj);
    component_->initialize(nullptr);
    vst3::SpeakerArrangement in = vst3::kStereo, out = vst3::kStereo;
    audio_->setBusArrangements(&in, 1, &out, 1);
    vst3::ProcessSetup processSetup{0, setup.sampleSize, setup.blockFrames,
                                    kSampleRate};
    expect(audio_->setupProcessing(processSetup) == vst3::kResultOk,
           "setupProcessing");
    std::vector<double> values = {4.0,
                                  50.0,
                                  0.0,
                                  setup.synced ? 1.0 : 0.0,
                                  8.0,
                                  static_cast<double>(setup.shape),
                                  setup.smoothing,
                                  setup.spread,
                                  0.0,
                                  setup.symmetry};
    // The default pattern: full, off, full, off, ...
    for (int step = 0; step < 16; ++step) values.push_back(step % 2 ? 0 : 100);
    MemoryStream state(quorvelState(values, 0));
    if (component_->setState(&state) != vst3::kResultOk) {
      // A module from before Symmetry and the Pattern refuses version 4:
      // the settings it knows are given to it as version 3 (which it
      // refuses too for the Pattern, a figure not shown for it).
      refusedVersion4_ = true;
      MemoryStream third(thirdQuorvelState(values[0], values[1], values[2],
                                           values[3], values[4], values[5],
                                           values[6], values[7], values[8], 0));
      component_->setState(&third);
    }
    component_->setActive(true);
    audio_->setProcessing(true);

    const int frames = setup.blockFrames;
    for (int c = 0; c < 4; ++c) {
      wide_[c].resize(frames);
      narrow_[c].resize(frames);
      for (int n = 0; n < frames; ++n) {
        wide_[c][n] = 0.5 * std::sin(0.05 * n + c);
        narrow_[c][n] = static_cast<float>(wide_[c][n]);
      }
      wide[c] = wide_[c].data();
      narrow[c] = narrow_[c].data();
    }
    // Depth, or Step 1's level, between 20 and 80 % at a quarter of a
    // hertz, a point every 64 samples, over one whole cycle of blocks.
    if (setup.moved != kNothing) {
      const vst3::ParamID id = setup.moved == kDepthMoves ? 1 : 13;
      const int blocks = static_cast<int>(4 * kSampleRate) / frames;
      automation_ = std::vector<ParameterChanges>(blocks);
      for (int b = 0; b < blocks; ++b) {
        for (int at = 0; at < frames; at += 64) {
          const double t = (b * frames + at) / kSampleRate;
          automation_[b].set(id, 0.5 + 0.3 * std::sin(2 * M_PI * 0.25 * t), at);
        }
      }
    }
    inBus_.numChannels = outBus_.numChannels = 2;
    if (setup.sampleSize == vst3::kSample64) {
      inBus_.channelBuffers64 = wide;
      outBus_.channelBuffers64 = wide + 2;
    } else {
      inBus_.channelBuffers32 = narrow;
      outBus_.channelBuffers32 = narrow + 2;
    }
    data_.symbolicSampleSize = setup.sampleSize;
    data_.numSamples = frames;
    data_.numInputs = data_.numOutputs = 1;
    data_.inputs = &inBus_;
    data_.outputs = &outBus_;
    data_.outputParameterChanges = &meter_;
    context_.state =
        vst3::kPlaying | vst3::kTempoValid | vst3::kProjectTimeMusicValid;
    context_.sampleRate = kSampleRate;
    context_.tempo = 120;
    if (setup.synced) data_.processContext = &context_;
  }

  // The module knows no Symmetry or Pattern (it refused state version 4).
  bool refusedVersion4() const { return refusedVersion4_; }

  Bench(const Bench&) = delete;
  Bench& operator=(const Bench&) = delete;

  ~Bench() {
    audio_->setProcessing(false);
    component_->setActive(false);
    audio_->release();
    component_->terminate();
    component_->release();
  }

  // Nanoseconds a frame, processing kFramesPerRun frames.
  double processRun() {
    const int blocks = kFramesPerRun / setup_.blockFrames;
    const double quartersPerBlock = setup_.blockFrames / kSampleRate * 2.0;
    const Clock::time_point start = Clock::now();
    for (int b = 0; b < blocks; ++b) {
      data_.inputParameterChanges =
          automation_.empty() ? nullptr
                              : &automation_[next_++ % automation_.size()];
      meter_.clear();
      audio_->process(data_);
      context_.projectTimeMusic += quartersPerBlock;
    }
    return perFrame(Clock::now() - start);
  }

  // The same frames' channels copied with memcpy.
  double copyRun() {
    const int blocks = kFramesPerRun / setup_.blockFrames;
    const size_t bytes =
        setup_.blockFrames *
        (setup_.sampleSize == vst3::kSample64 ? sizeof(double) : sizeof(float));
    void** buffers = setup_.sampleSize == vst3::kSample64
                         ? reinterpret_cast<void**>(wide)
                         : reinterpret_cast<void**>(narrow);
    // Called through a pointer the compiler cannot see through, so that no
    // copy is left out.
    void* (*volatile copy)(void*, const void*, size_t) = std::memcpy;
    const Clock::time_point start = Clock::now();
    for (int b = 0; b < blocks; ++b) {
      copy(buffers[2], buffers[0], bytes);
      copy(buffers[3], buffers[1], bytes);
    }
    return perFrame(Clock::now() - start);
  }

 private:
  static std::string processorCid(vst3::IPluginFactory* factory) {
    for (int i = 0; i < factory->countClasses(); ++i) {
      vst3::PClassInfo info;
      factory->getClassInfo(i, &info);
      if (std::strcmp(info.category, "Audio Module Class") == 0) {
        return std::string(info.cid, 16);
      }
    }
    expect(false, "no processor class");
    return "";
  }

  double perFrame(Clock::duration elapsed) const {
    return std::chrono::duration<double, std::nano>(elapsed).count() /
           (kFramesPerRun / setup_.blockFrames * setup_.blockFrames);
  }

  Setup setup_;
  bool refusedVersion4_ = false;
  vst3::IComponent* component_ = nullptr;
  vst3::IAudioProcessor* audio_ = nullptr;
  std::vector<double> wide_[4];
  std::vector<float> narrow_[4];
  double* wide[4];
  float* narrow[4];
  std::vector<ParameterChanges> automation_;
  size_t next_ = 0;
  OutputChanges meter_;
  vst3::AudioBusBuffers inBus_{}, outBus_{};
  vst3::ProcessContext context_{};
  vst3::ProcessData data_{};
};

struct Row {
  const char* figure;
  Setup setup;
  double target;  // the largest ratio; 0: shown for information
};

}  // namespace

int main(int argc, char** argv) {
  const int repetitions = argc > 1 ? std::max(5, std::atoi(argv[1])) : 21;
  ScratchDir scratch;
  PluginModule module(argc > 2 && argv[2][0] != '\0'
                          ? fs::path(argv[2])
                          : unpackModule(scratch.path()));
  const std::string only = argc > 3 ? argv[3] : "";
  expect(module.loaded() && module.factory() != nullptr, "module not loaded");

  // The default (Sine, no Spread, Symmetry 50 %) is the plug-in's fast
  // path: it must stay within 5 times the copy; every other shape, any
  // Spread and any Symmetry within 10; automation every 64 samples within
  // 15.
  const Row rows[] = {
      {"32-bit, 512-frame blocks, default settings (Sine)",
       {vst3::kSample32, 512, kNothing, false},
       5},
      {"32-bit, 512-frame blocks, a Depth point every 64 samples",
       {vst3::kSample32, 512, kDepthMoves, false},
       15},
      {"64-bit, 512-frame blocks, default settings",
       {vst3::kSample64, 512, kNothing, false},
       0},
      {"32-bit, 64-frame blocks, default settings",
       {vst3::kSample32, 64, kNothing, false},
       0},
      {"32-bit, 512-frame blocks, Sync on, playing at 120 BPM",
       {vst3::kSample32, 512, kNothing, true},
       0},
      {"32-bit, 512-frame blocks, Triangle",
       {vst3::kSample32, 512, kNothing, false, kTriangle},
       10},
      {"32-bit, 512-frame blocks, Square",
       {vst3::kSample32, 512, kNothing, false, kSquare},
       10},
      {"32-bit, 512-frame blocks, Ramp Up",
       {vst3::kSample32, 512, kNothing, false, kRampUp},
       10},
      {"32-bit, 512-frame blocks, Ramp Down",
       {vst3::kSample32, 512, kNothing, false, kRampDown},
       10},
      {"32-bit, 512-frame blocks, Random",
       {vst3::kSample32, 512, kNothing, false, kRandom},
       10},
      {"32-bit, 512-frame blocks, Sine, Spread 90\u00B0",
       {vst3::kSample32, 512, kNothing, false, kSine, 0.0, 90.0},
       10},
      {"32-bit, 512-frame blocks, Square, Smoothing 50 %",
       {vst3::kSample32, 512, kNothing, false, kSquare, 50.0},
       10},
      {"32-bit, 512-frame blocks, Ramp Up, Smoothing 50 %, Spread 90\u00B0",
       {vst3::kSample32, 512, kNothing, false, kRampUp, 50.0, 90.0},
       10},
      {"32-bit, 512-frame blocks, Random, Spread 180\u00B0, Depth every 64",
       {vst3::kSample32, 512, kDepthMoves, false, kRandom, 0.0, 180.0},
       0},
      {"64-bit, 512-frame blocks, Square, Smoothing 50 %, Spread 90\u00B0",
       {vst3::kSample64, 512, kNothing, false, kSquare, 50.0, 90.0},
       0},
      {"32-bit, 512-frame blocks, Sine, Symmetry 25 %",
       {vst3::kSample32, 512, kNothing, false, kSine, 0.0, 0.0, 25.0},
       10},
      {"32-bit, 512-frame blocks, Sine, Symmetry 75 %, Spread 90\u00B0",
       {vst3::kSample32, 512, kNothing, false, kSine, 0.0, 90.0, 75.0},
       10},
      {"32-bit, 512-frame blocks, Triangle, Symmetry 25 %",
       {vst3::kSample32, 512, kNothing, false, kTriangle, 0.0, 0.0, 25.0},
       10},
      {"32-bit, 512-frame blocks, Square, Symmetry 25 %",
       {vst3::kSample32, 512, kNothing, false, kSquare, 0.0, 0.0, 25.0},
       10},
      {"32-bit, 512-frame blocks, Ramp Up, Symmetry 75 %",
       {vst3::kSample32, 512, kNothing, false, kRampUp, 0.0, 0.0, 75.0},
       10},
      {"32-bit, 512-frame blocks, Ramp Down, Symmetry 25 %",
       {vst3::kSample32, 512, kNothing, false, kRampDown, 0.0, 0.0, 25.0},
       10},
      {"32-bit, 512-frame blocks, Pattern, Smoothing 0 %",
       {vst3::kSample32, 512, kNothing, false, kPattern},
       10},
      {"32-bit, 512-frame blocks, Pattern, Smoothing 50 %",
       {vst3::kSample32, 512, kNothing, false, kPattern, 50.0},
       10},
      {"32-bit, 512-frame blocks, Pattern, Symmetry 66.7 %, Spread 90\u00B0",
       {vst3::kSample32, 512, kNothing, false, kPattern, 5.0, 90.0, 66.7},
       10},
      {"32-bit, 512-frame blocks, Pattern, a Step 1 point every 64 samples",
       {vst3::kSample32, 512, kStepMoves, false, kPattern},
       15},
  };

  std::printf(
      "Stereo at 48 kHz, ns a frame: medians of %d runs of %d frames; ratios "
      "are medians of\npaired runs against memcpy of the same channels.\n\n",
      repetitions, kFramesPerRun);
  std::printf(
      "| figure | plug-in (ns/frame) | memcpy (ns/frame) | ratio | "
      "target | holds |\n");
  std::printf("|---|---:|---:|---:|---:|---|\n");
  bool allHold = true;
  for (const Row& row : rows) {
    if (std::string(row.figure).find(only) == std::string::npos) continue;
    Bench bench(module.factory(), row.setup);
    if (bench.refusedVersion4() &&
        (row.setup.shape == kPattern || row.setup.symmetry != 50.0 ||
         row.setup.moved == kStepMoves)) {
      std::printf("| %s | | | | | not in this module |\n", row.figure);
      continue;
    }
    bench.processRun();  // warms caches, not counted
    bench.copyRun();
    std::vector<double> processed, copied, ratios;
    for (int i = 0; i < repetitions; ++i) {
      processed.push_back(bench.processRun());
      copied.push_back(bench.copyRun());
      ratios.push_back(processed.back() / copied.back());
    }
    const double ratio = median(ratios);
    const bool holds = row.target == 0 || ratio <= row.target;
    allHold = allHold && holds;
    char target[16] = "information";
    if (row.target != 0)
      std::snprintf(target, sizeof target, "<= %.0f", row.target);
    std::printf("| %s | %.2f | %.3f | %.1f | %s | %s |\n", row.figure,
                median(processed), median(copied), ratio, target,
                row.target == 0 ? ""
                : holds         ? "yes"
                                : "no");
  }
  return allHold ? 0 : 1;
}
