// The sound of the Quorvel module as a host hears it: in time with the song,
// following every automation point at its sample, on mono tracks too,
// accurate over long runs, and never a click, a NaN or silence whatever the
// host hands in.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "plugin_fixture.h"

namespace {

constexpr double kRate = 48000;
constexpr vst3::ParamID kRate_ = 0, kDepth = 1, kBypass = 2, kSync = 3,
                        kDivision = 4;
// Samples a 10 ms ramp takes at 48 kHz.
constexpr int kRampSamples = 481;

// Division entries used here, by index, with their lengths in quarters.
struct Division {
  int index;
  const char* name;
  double quarters;
};
const Division kQuarter{5, "1/4", 1.0};
const Division kHalf{2, "1/2", 2.0};
const Division kEighth{8, "1/8", 0.5};
const Division kDottedEighth{7, "1/8 dotted", 0.75};
const Division kSixteenthTriplet{12, "1/16 triplet", 1.0 / 6};
const Division kThirtySecond{13, "1/32", 0.125};

double divisionNormalized(int index) { return index / 13.0; }

// A state with Sync on at `division`, full depth and Rate at 7 Hz, which a
// synced cycle must not follow.
std::string syncedState(const Division& division, double depth = 100.0) {
  return quorvelState(7.0, depth, 0.0, 1.0, division.index);
}

vst3::ProcessContext transport(double tempo, bool playing, double quarters) {
  vst3::ProcessContext context{};
  context.state = vst3::kTempoValid | vst3::kProjectTimeMusicValid |
                  (playing ? vst3::kPlaying : 0);
  context.sampleRate = kRate;
  context.tempo = tempo;
  context.projectTimeMusic = quarters;
  return context;
}

// A signal of `samples` ones on both channels: in 64 bits, what comes out
// is the gain itself.
Stereo ones(int samples) {
  return {Channel(samples, 1.0), Channel(samples, 1.0)};
}

// The gain the plug-in applies at phase `phase` (in cycles) and `depth`.
double gainAt(double phase, double depth) {
  return 1 - depth * (1 - std::cos(2 * kPi * phase)) / 2;
}

double fraction(double x) { return x - std::floor(x); }

// Where a full-depth gain curve has its troughs, to a fraction of a sample:
// each local minimum near 0, placed by the parabola through it and its
// neighbours.
std::vector<double> troughs(const Channel& gain) {
  std::vector<double> at;
  for (size_t n = 1; n + 1 < gain.size(); ++n) {
    if (gain[n] < 0.05 && gain[n] < gain[n - 1] && gain[n] <= gain[n + 1]) {
      const double a = gain[n - 1], b = gain[n], c = gain[n + 1];
      at.push_back(n + 0.5 * (a - c) / (a - 2 * b + c));
    }
  }
  return at;
}

// The mean distance between troughs, in samples; 0 with fewer than two.
double periodOf(const Channel& gain) {
  const std::vector<double> at = troughs(gain);
  return at.size() < 2 ? 0 : (at.back() - at.front()) / (at.size() - 1);
}

// The samples of `out` that are not finite numbers, as text; empty if none.
std::string notFinite(const Stereo& out) {
  for (const Channel& channel : out) {
    for (size_t n = 0; n < channel.size(); ++n) {
      if (!std::isfinite(channel[n])) {
        return "sample " + std::to_string(n) + " is " +
               std::to_string(channel[n]);
      }
    }
  }
  return "";
}

TEST_F(PluginHostTest, SyncedCycleLastsTheDivisionAtTheHostsTempo) {
  struct Case {
    double tempo;
    Division division;
    bool playing;
  };
  const Case cases[] = {
      {120, kQuarter, true},     {120, kQuarter, false},
      {90, kDottedEighth, true}, {140, kSixteenthTriplet, true},
      {60, kHalf, false},        {174, kThirtySecond, true},
      {73.5, kEighth, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.tempo << " BPM, " << c.division.name
                                    << (c.playing ? ", playing" : ", stopped"));
    RunningProcessor p(factory(), kRate, vst3::kSample64,
                       syncedState(c.division));
    ASSERT_TRUE(p.ready());
    vst3::ProcessContext context = transport(c.tempo, c.playing, 3.25);
    p.follow(&context);
    const double expected = c.division.quarters * 60 / c.tempo * kRate;
    const int samples = static_cast<int>(4.5 * expected);
    const double period = periodOf(p.run(ones(samples), 512)[0]);
    EXPECT_NEAR(period, expected, 0.01);
  }
}

TEST_F(PluginHostTest, SyncedPhaseIsTheSongsPositionWhilePlaying) {
  // 1/4 at 120 BPM: a cycle a quarter note; the position in quarters, less
  // its whole part, is the phase.
  RunningProcessor p(factory(), kRate, vst3::kSample64, syncedState(kQuarter));
  ASSERT_TRUE(p.ready());
  vst3::ProcessContext context = transport(120, true, 10.3);
  p.follow(&context);
  auto expectLocked = [&](const Channel& gain, double startQuarters, int from) {
    for (size_t n = from; n < gain.size(); ++n) {
      const double quarters = startQuarters + n * 2.0 / kRate;
      ASSERT_NEAR(gain[n], gainAt(fraction(quarters), 1.0), 1e-9) << n;
    }
  };
  // From the first block on: nothing was heard before, so no ramp.
  expectLocked(p.run(ones(20000), 512)[0], 10.3, 0);

  // A relocation, as a jump back in a loop: the gain leaves the old curve
  // without a jump, and is on the new one after the ramp.
  const double before = p.run(ones(1), 1)[0][0];
  context.projectTimeMusic = 37.6;
  const Channel gain = p.run(ones(20000), 512)[0];
  EXPECT_LT(std::fabs(gain[0] - before), 0.003);
  EXPECT_LT(largestStep(gain), 1.0 / kRampSamples + 2 * kPi * 2 / kRate);
  EXPECT_GT(
      std::fabs(gain[kRampSamples / 2] -
                gainAt(fraction(37.6 + kRampSamples / 2 * 2.0 / kRate), 1.0)),
      0.01);
  expectLocked(gain, 37.6, kRampSamples);

  // The same position sounds the same whatever came before, once a
  // relocation's ramp is over.
  RunningProcessor fresh(factory(), kRate, vst3::kSample64,
                         syncedState(kQuarter));
  vst3::ProcessContext elsewhere = transport(120, true, 50.25);
  fresh.follow(&elsewhere);
  context.projectTimeMusic = 50.25;
  const Channel again = p.run(ones(4096), 512)[0];
  const Channel first = fresh.run(ones(4096), 512)[0];
  EXPECT_EQ(Channel(again.begin() + kRampSamples, again.end()),
            Channel(first.begin() + kRampSamples, first.end()));
}

TEST_F(PluginHostTest, StoppedTransportLetsTheSyncedCycleRunOn) {
  RunningProcessor p(factory(), kRate, vst3::kSample64, syncedState(kEighth));
  ASSERT_TRUE(p.ready());
  vst3::ProcessContext context = transport(100, true, 0.4);
  p.follow(&context);
  Channel gain = p.run(ones(6000), 500)[0];
  // The transport stops; the position stays where it stopped, and the
  // cycle goes on at the synced rate without a jump.
  context.state &= ~vst3::kPlaying;
  const Channel stopped = p.run(ones(60000), 500)[0];
  gain.insert(gain.end(), stopped.begin(), stopped.end());
  EXPECT_LT(largestStep(gain), 2 * kPi * 3.4 / kRate);
  EXPECT_NEAR(periodOf(stopped), 0.5 * 60 / 100 * kRate, 0.01);
  // And it is where the running phase says, not locked to the position.
  for (size_t n = 0; n < stopped.size(); n += 97) {
    const double quarters = 0.4 + (6000 + n) * 100 / 60.0 / kRate;
    ASSERT_NEAR(stopped[n], gainAt(fraction(quarters / 0.5), 1.0), 1e-9) << n;
  }
}

TEST_F(PluginHostTest, SyncFallsBackToRateWithoutATempo) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* what;
    bool hasContext;
    vst3::ProcessContext context;
  };
  vst3::ProcessContext noTempoFlag = transport(120, true, 0);
  noTempoFlag.state &= ~vst3::kTempoValid;
  const Case cases[] = {
      {"no context", false, {}},
      {"tempo not valid", true, noTempoFlag},
      {"tempo not a number", true, transport(nan, true, 0)},
      {"tempo infinite", true, transport(inf, true, 0)},
      {"tempo 0", true, transport(0, true, 0)},
      {"tempo negative", true, transport(-120, true, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RunningProcessor p(factory(), kRate, vst3::kSample64,
                       syncedState(kQuarter));
    ASSERT_TRUE(p.ready());
    vst3::ProcessContext context = c.context;
    if (c.hasContext) p.follow(&context);
    EXPECT_NEAR(periodOf(p.run(ones(30000), 512)[0]), kRate / 7.0, 0.01);
  }
}

TEST_F(PluginHostTest, AsksForTheContextFieldsItReads) {
  RunningProcessor p(factory(), kRate, vst3::kSample32);
  ASSERT_TRUE(p.ready());
  void* obj = nullptr;
  ASSERT_EQ(p.component()->queryInterface(
                iidBytes(vst3::kIProcessContextRequirementsIid), &obj),
            vst3::kResultOk);
  auto* requirements = static_cast<vst3::IProcessContextRequirements*>(obj);
  EXPECT_EQ(requirements->getProcessContextRequirements(),
            vst3::kNeedProjectTimeMusic | vst3::kNeedTempo |
                vst3::kNeedTransportState);
  EXPECT_EQ(requirements->release(), 2u);
}

TEST_F(PluginHostTest, NothingTheTransportDoesMakesTheGainJump) {
  // Full depth on a constant, Sync on at 1/8 and 120 BPM; then the song
  // relocates, loops, changes tempo and the division, Sync goes off and on.
  // No step between samples is larger than the ramp's own plus the curve's.
  // The steepest the curve gets: 1/16 triplet at 240 BPM, 24 Hz.
  const double slope = kPi * 24 / kRate;
  const double allowed = 1.01 * 0.75 * (1.0 / kRampSamples + slope);
  for (int size : {vst3::kSample32, vst3::kSample64}) {
    SCOPED_TRACE(size == vst3::kSample32 ? "32-bit" : "64-bit");
    RunningProcessor p(factory(), kRate, size, syncedState(kEighth));
    ASSERT_TRUE(p.ready());
    vst3::ProcessContext context = transport(120, true, 0);
    p.follow(&context);
    Stereo in = testSignal(kRate, 4800);
    Channel out;
    auto play = [&](const std::vector<RunningProcessor::Change>& changes = {}) {
      const Channel part = p.run(in, 480, changes)[1];
      out.insert(out.end(), part.begin(), part.end());
    };
    play();
    context.projectTimeMusic = 33.37;  // relocated
    play();
    context.projectTimeMusic -= 4.1;  // a loop jump
    play();
    context.tempo = 90;
    play();
    context.tempo = 240;
    play({{100, kDivision, divisionNormalized(kSixteenthTriplet.index)}});
    play({{1000, kSync, 0.0}});
    play({{1000, kSync, 1.0}});
    context.state &= ~vst3::kPlaying;
    play();
    context.state |= vst3::kPlaying;
    context.projectTimeMusic = 1e6 + 0.3;
    play();
    EXPECT_LT(largestStep(out), allowed);
  }
}

TEST_F(PluginHostTest, OddContextsNeverGiveNoiseSilenceOrClicks) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* what;
    vst3::ProcessContext context;
  };
  const Case cases[] = {
      {"tempo not a number", transport(nan, true, 3)},
      {"tempo infinite", transport(inf, true, 3)},
      {"tempo -inf", transport(-inf, true, 3)},
      {"tempo 0", transport(0, true, 3)},
      {"tempo negative", transport(-1, true, 3)},
      {"tempo tiny", transport(1e-300, true, 3)},
      {"tempo huge", transport(1e300, true, 3)},
      {"position not a number", transport(120, true, nan)},
      {"position infinite", transport(120, true, inf)},
      {"position -inf", transport(120, true, -inf)},
      {"position 1e12", transport(120, true, 1e12)},
      {"position -1e12", transport(120, true, -1e12)},
      {"position 1e300", transport(120, true, 1e300)},
      {"sample rate wrong",
       [] {
         vst3::ProcessContext c = transport(120, true, 3);
         c.sampleRate = -1;
         return c;
       }()},
  };
  for (int size : {vst3::kSample32, vst3::kSample64}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message()
                   << c.what << (size == vst3::kSample32 ? ", 32" : ", 64"));
      // Half depth: the gain never goes below one half.
      RunningProcessor p(factory(), kRate, size, syncedState(kEighth, 50.0));
      ASSERT_TRUE(p.ready());
      vst3::ProcessContext context = c.context;
      p.follow(&context);
      const Stereo out = p.run(testSignal(kRate, 48000), 512);
      EXPECT_EQ(notFinite(out), "");
      const auto [low, high] =
          std::minmax_element(out[1].begin(), out[1].end());
      EXPECT_GE(*low, 0.75 * 0.5 - 1e-6);
      EXPECT_LE(*high, 0.75 + 1e-6);
      EXPECT_LT(largestStep(out[1]), 0.75 * (1.0 / kRampSamples + 0.01));
    }
  }
}

TEST_F(PluginHostTest, BadQueuesNeverReachOutsideTheBlockOrStopTheSound) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // A queue for Depth handed in with each block of 256 samples, and the
  // well-formed queue it must sound like: values that are not numbers left
  // out, values out of range at the nearest end, offsets outside the block
  // at its nearest sample, and an offset before the point before it at that
  // point's.
  struct Case {
    const char* what;
    std::vector<ValueQueue::Point> points;
    std::vector<ValueQueue::Point> mended;
  };
  const Case cases[] = {
      {"out of order",
       {{200, 0.2}, {10, 0.9}, {100, 0.4}},
       {{200, 0.2}, {200, 0.9}, {200, 0.4}}},
      {"before the block", {{-5, 0.2}, {-1000000, 0.3}}, {{0, 0.2}, {0, 0.3}}},
      {"after the block",
       {{256, 0.2}, {1 << 30, 0.9}},
       {{255, 0.2}, {255, 0.9}}},
      {"not numbers", {{10, nan}, {20, nan}}, {}},
      {"numbers out of range", {{10, -3.0}, {20, 1e9}}, {{10, 0.0}, {20, 1.0}}},
      {"everything at once",
       {{300, nan}, {-4, 0.8}, {255, -1}, {7, 0.5}},
       {{0, 0.8}, {255, 0.0}, {255, 0.5}}},
  };
  for (int size : {vst3::kSample32, vst3::kSample64}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message()
                   << c.what << (size == vst3::kSample32 ? ", 32" : ", 64"));
      RunningProcessor p(factory(), kRate, size, quorvelState(10, 50, 0));
      RunningProcessor mended(factory(), kRate, size, quorvelState(10, 50, 0));
      ASSERT_TRUE(p.ready() && mended.ready());
      Stereo out = p.run(testSignal(kRate, 2560), 256);
      mended.run(testSignal(kRate, 2560), 256);
      for (int block = 0; block < 20; ++block) {
        ParameterChanges changes, mendedChanges;
        changes.add(ValueQueue(kDepth, c.points));
        mendedChanges.add(ValueQueue(kDepth, c.mended));
        const Stereo part = p.block(testSignal(kRate, 256), &changes);
        EXPECT_EQ(part, mended.block(testSignal(kRate, 256), &mendedChanges))
            << "block " << block;
        EXPECT_EQ(notFinite(part), "") << "block " << block;
        for (int ch = 0; ch < 2; ++ch) {
          out[ch].insert(out[ch].end(), part[ch].begin(), part[ch].end());
        }
      }
      // Depth stays within 0 and 100 %: the constant channel never falls
      // silent, and never moves faster than the ramp allows.
      EXPECT_GE(*std::min_element(out[1].begin(), out[1].end()), -1e-6);
      EXPECT_GT(*std::max_element(out[1].end() - 5120, out[1].end()), 0.74);
      EXPECT_LT(largestStep(out[1]), 0.75 * (1.0 / kRampSamples + 0.001));
      // Good points after the bad ones still count.
      const Channel later = p.run(ones(9600), 480, {{0, kDepth, 0.0}})[0];
      EXPECT_EQ(later.back(), 1.0);
    }
  }
}

// The depth a host's queues say, sample by sample: within a block, a straight
// line from the value before the block (at its first sample) to the first
// point, between points, then held.
std::vector<double> depthAlongQueues(
    double before, const std::vector<RunningProcessor::Change>& points,
    int blockSize, int samples) {
  std::vector<double> depth(samples);
  for (int start = 0; start < samples; start += blockSize) {
    int fromAt = 0;
    double from = before;
    std::vector<std::pair<int, double>> inBlock;
    for (const auto& p : points) {
      if (p.at >= start && p.at < start + blockSize) {
        inBlock.push_back({p.at - start, p.normalized});
      }
    }
    size_t next = 0;
    for (int k = 0; k < blockSize && start + k < samples; ++k) {
      while (next < inBlock.size() && inBlock[next].first == k) {
        fromAt = k;
        from = inBlock[next++].second;
      }
      if (next < inBlock.size()) {
        const auto [toAt, to] = inBlock[next];
        depth[start + k] = from + (to - from) * (k - fromAt) / (toAt - fromAt);
      } else {
        depth[start + k] = from;
      }
    }
    before = depth[std::min(samples, start + blockSize) - 1];
    if (!inBlock.empty()) before = inBlock.back().second;
  }
  return depth;
}

// Points along a curve as a host hands them in blocks of `blockSize`:
// every 100 samples, and at the last sample of each block the value the
// straight lines between them have there, so that each block's curve starts
// where the last one ended.
std::vector<RunningProcessor::Change> everyHundredSamples(int blockSize,
                                                          int samples) {
  std::vector<RunningProcessor::Change> points;
  auto curve = [](int at) { return 0.5 + 0.3 * std::sin(at / 3000.0); };
  for (int at = 37; at < samples; at += 100) {
    points.push_back({at, kDepth, curve(at)});
    const int blockEnd = (at / blockSize + 1) * blockSize - 1;
    if (blockEnd < at + 100 && blockEnd != at) {
      const double t = (blockEnd - at) / 100.0;
      points.push_back(
          {blockEnd, kDepth, curve(at) + t * (curve(at + 100) - curve(at))});
    }
  }
  return points;
}

TEST_F(PluginHostTest, EveryAutomationPointIsFollowedAtItsSample) {
  struct Case {
    const char* what;
    int blockSize;
    std::vector<RunningProcessor::Change> points;
  };
  const int samples = 20480;
  const Case cases[] = {
      {"a ramp from 20 to 80 % inside a block of 1024",
       1024,
       {{2048 + 100, kDepth, 0.2}, {2048 + 900, kDepth, 0.8}}},
      {"a point every 100 samples, blocks of 256", 256,
       everyHundredSamples(256, samples)},
      {"a point every 100 samples, blocks of 1000", 1000,
       everyHundredSamples(1000, samples)},
  };
  for (int size : {vst3::kSample32, vst3::kSample64}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message()
                   << c.what << (size == vst3::kSample32 ? ", 32" : ", 64"));
      const double before = c.points.front().normalized;
      RunningProcessor p(factory(), kRate, size,
                         quorvelState(3.0, 100 * before, 0));
      ASSERT_TRUE(p.ready());
      const Stereo in = testSignal(kRate, samples);
      const Stereo out = p.run(in, c.blockSize, c.points);
      const std::vector<double> depth =
          depthAlongQueues(before, c.points, c.blockSize, samples);
      for (int n = 0; n < samples; ++n) {
        const double gain = gainAt(fraction(3.0 * n / kRate), depth[n]);
        ASSERT_NEAR(out[1][n], 0.75 * gain, 1e-6) << "sample " << n;
        ASSERT_NEAR(out[0][n], in[0][n] * gain, 1e-6) << "sample " << n;
      }
    }
  }
}

TEST_F(PluginHostTest, SwitchesChangeAtTheirSample) {
  // Bypass on at sample 1300 of a block of 2048: untouched up to there, then
  // a 10 ms fade to the dry signal, reached exactly.
  RunningProcessor p(factory(), kRate, vst3::kSample64,
                     quorvelState(3, 100, 0));
  RunningProcessor plain(factory(), kRate, vst3::kSample64,
                         quorvelState(3, 100, 0));
  ASSERT_TRUE(p.ready() && plain.ready());
  const Stereo in = testSignal(kRate, 4096);
  const Channel out = p.run(in, 2048, {{1300, kBypass, 1.0}})[1];
  const Channel reference = plain.run(in, 2048)[1];
  for (int n = 0; n < 4096; ++n) {
    if (n < 1300) {
      ASSERT_NEAR(out[n], reference[n], 1e-12) << n;
    } else if (n < 1300 + kRampSamples - 1) {
      ASSERT_NE(out[n], 0.75) << n;
    } else {
      ASSERT_EQ(out[n], 0.75) << n;
    }
  }
}

TEST_F(PluginHostTest, AJumpIsSmoothedOverTenMilliseconds) {
  // Depth from 0 to 100 % at once: a straight line over the ramp's samples.
  RunningProcessor p(factory(), kRate, vst3::kSample64, quorvelState(2, 0, 0));
  ASSERT_TRUE(p.ready());
  p.run(ones(1000), 500);
  const Channel gain = p.run(ones(2000), 500, {{0, kDepth, 1.0}})[0];
  for (int n = 0; n < 2000; ++n) {
    const double depth = std::min(1.0, (n + 1.0) / kRampSamples);
    ASSERT_NEAR(gain[n], gainAt(fraction(2.0 * (1000 + n) / kRate), depth),
                1e-12)
        << n;
  }
}

TEST_F(PluginHostTest, StaysOnTheExactCurveForTenMinutes) {
  // 3 Hz at 48 kHz: the exact phase of sample n is (3n mod 48000) / 48000.
  constexpr std::int64_t kSamples = 10 * 60 * 48000;
  constexpr int kBlock = 480;
  for (int size : {vst3::kSample32, vst3::kSample64}) {
    SCOPED_TRACE(size == vst3::kSample32 ? "32-bit" : "64-bit");
    RunningProcessor p(factory(), kRate, size, quorvelState(3.0, 100.0, 0.0));
    ASSERT_TRUE(p.ready());
    const Stereo in = ones(kBlock);
    double worst = 0;
    std::int64_t worstAt = 0;
    // The phase error at the end, from the last second: least squares on
    // gain = (1 + cos(2 pi (phase + error))) / 2.
    double along = 0, across = 0;
    for (std::int64_t start = 0; start < kSamples; start += kBlock) {
      const Channel gain = p.block(in)[0];
      for (int k = 0; k < kBlock; ++k) {
        const std::int64_t n = start + k;
        const double phase = static_cast<double>(3 * n % 48000) / 48000;
        const double exact = gainAt(phase, 1.0);
        const double error = std::fabs(gain[k] - exact);
        if (error > worst) {
          worst = error;
          worstAt = n;
        }
        if (n >= kSamples - 48000) {
          const double slope = -kPi * std::sin(2 * kPi * phase);
          along += (gain[k] - exact) * slope;
          across += slope * slope;
        }
      }
    }
    EXPECT_LT(worst, 1e-6) << "at sample " << worstAt;
    if (size == vst3::kSample64) {
      const double drift = std::fabs(along / across) / 600;  // cycles a second
      EXPECT_LT(drift, 1e-9);
    }
  }
}

TEST_F(PluginHostTest, SixtyFourBitSamplesKeepTheirPrecision) {
  // Values a float cannot hold: they differ from their nearest float by far
  // more than 1e-12.
  Stereo in;
  for (int n = 0; n < 9000; ++n) {
    in[0].push_back(0.1 + 1e-9 * n);
    in[1].push_back(-0.3 - 1e-10 * n);
  }
  // At a steady rate, and while Rate moves from 3 to 9 Hz along a line over
  // the first 6,000 samples (the gains then come one by one).
  struct Case {
    const char* what;
    std::vector<RunningProcessor::Change> changes;
    double (*rateAt)(int n);
  };
  const Case cases[] = {
      {"steady", {}, [](int) { return 3.0; }},
      {"Rate moving",
       {{0, kRate_, rateNormalized(3.0)}, {6000, kRate_, rateNormalized(9.0)}},
       [](int n) { return n < 6000 ? 3.0 + 6.0 * n / 6000 : 9.0; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RunningProcessor p(factory(), kRate, vst3::kSample64,
                       quorvelState(3.0, 50.0, 0.0));
    ASSERT_TRUE(p.ready());
    const Stereo out = p.run(in, 9000, c.changes);
    long double phase = 0;
    for (int n = 0; n < 9000; ++n) {
      const double gain = gainAt(static_cast<double>(phase), 0.5);
      for (int ch = 0; ch < 2; ++ch) {
        ASSERT_NEAR(out[ch][n], in[ch][n] * gain, 1e-12)
            << "channel " << ch << " at " << n;
      }
      phase += c.rateAt(n) / kRate;
    }
  }
}

TEST_F(PluginHostTest, MonoBusesAreOneChannel) {
  for (const Format& format : kFormats) {
    SCOPED_TRACE(format.name);
    RunningProcessor p(factory(), format.sampleRate, format.sampleSize,
                       quorvelState(3.0, 100.0, 0.0), vst3::kMono);
    ASSERT_TRUE(p.ready());
    for (int dir : {vst3::kInput, vst3::kOutput}) {
      vst3::BusInfo info;
      ASSERT_EQ(p.component()->getBusInfo(vst3::kAudio, dir, 0, info),
                vst3::kResultOk);
      EXPECT_EQ(info.channelCount, 1);
      vst3::SpeakerArrangement arrangement = 0;
      ASSERT_EQ(p.audio()->getBusArrangement(dir, 0, arrangement),
                vst3::kResultOk);
      EXPECT_EQ(arrangement, vst3::kMono);
    }
    const Stereo in = testSignal(format.sampleRate, 9000);
    const Stereo out = p.run(in, 512);
    ASSERT_EQ(out[0].size(), in[0].size());
    for (size_t n = 0; n < in[0].size(); ++n) {
      const double gain = gainAt(fraction(3.0 * n / format.sampleRate), 1.0);
      ASSERT_NEAR(out[0][n], in[0][n] * gain, 1e-6) << n;
    }
  }
}

}  // namespace
