// Tempo sync as a host hears it: the cycle in time with the song at
// several tempos and divisions, its phase locked to the position while the
// transport plays, running on when it stops, Rate without a tempo, and
// never a jump, a NaN or silence whatever the transport does.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "plugin_fixture.h"

namespace {

// The Division entries, by index, with their lengths in quarters.
struct Division {
  int index;
  const char* name;
  double quarters;
};
const Division kDivisions[] = {
    {0, "1/1", 4.0},
    {1, "1/2 dotted", 3.0},
    {2, "1/2", 2.0},
    {3, "1/2 triplet", 4.0 / 3},
    {4, "1/4 dotted", 1.5},
    {5, "1/4", 1.0},
    {6, "1/4 triplet", 2.0 / 3},
    {7, "1/8 dotted", 0.75},
    {8, "1/8", 0.5},
    {9, "1/8 triplet", 1.0 / 3},
    {10, "1/16 dotted", 0.375},
    {11, "1/16", 0.25},
    {12, "1/16 triplet", 1.0 / 6},
    {13, "1/32", 0.125},
};
const Division& kQuarter = kDivisions[5];
const Division& kHalf = kDivisions[2];
const Division& kEighth = kDivisions[8];
const Division& kDottedEighth = kDivisions[7];
const Division& kSixteenthTriplet = kDivisions[12];
const Division& kThirtySecond = kDivisions[13];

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

TEST_F(PluginHostTest, SyncedCycleLastsTheDivisionAtTheHostsTempo) {
  struct Case {
    double tempo;
    Division division;
    bool playing;
  };
  // Every entry at least once, each at a tempo of its own.
  const Case cases[] = {
      {120, kQuarter, true},       {120, kQuarter, false},
      {90, kDottedEighth, true},   {140, kSixteenthTriplet, true},
      {60, kHalf, false},          {174, kThirtySecond, true},
      {73.5, kEighth, true},       {150, kDivisions[0], true},
      {100, kDivisions[1], true},  {132, kDivisions[3], false},
      {110, kDivisions[4], true},  {96, kDivisions[6], true},
      {160, kDivisions[9], true},  {128, kDivisions[10], false},
      {200, kDivisions[11], true},
  };
  bool measured[std::size(kDivisions)] = {};
  for (const Case& c : cases) measured[c.division.index] = true;
  for (const Division& d : kDivisions) {
    EXPECT_TRUE(measured[d.index]) << d.name << " is not measured";
  }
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

}  // namespace
