// Shape, Smoothing, Spread and Offset as a host hears them: each shape on its
// formula for ten minutes and in time with the song, the right channel ahead
// by Spread (and mono untouched by it), Offset with and without sync,
// Random's levels the same at the same place in the song, edges as long as
// Smoothing says and never shorter than 1 ms, no click when any of them
// moves or jumps, the cycle's position reported to the host, and sessions
// of earlier releases sounding as they did.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "plugin_fixture.h"

namespace {

double shapeNormalized(int shape) { return shape / 6.0; }
double smoothingNormalized(double percent) { return percent / 100; }
double spreadNormalized(double degrees) { return degrees / 180; }
double offsetNormalized(double degrees) { return degrees / 360; }

// A state at full depth with these shape settings, free-running at `rate`.
std::string shaped(double rate, int shape, double smoothing = 0,
                   double spread = 0, double offset = 0, double depth = 100) {
  return quorvelState(rate, depth, 0, 0, 8, shape, smoothing, spread, offset);
}

vst3::ProcessContext playing(double tempo, double quarters) {
  vst3::ProcessContext context{};
  context.state = vst3::kTempoValid | vst3::kProjectTimeMusicValid |
                  vst3::kPlaying;
  context.sampleRate = kRate;
  context.tempo = tempo;
  context.projectTimeMusic = quarters;
  return context;
}

TEST_F(PluginHostTest, EachShapeStaysOnItsFormulaForTenMinutes) {
  // 3 Hz at 48 kHz: the exact phase of sample n is 3n / 48000 cycles, its
  // whole part the cycle's number (Random's levels follow it).
  struct Case {
    int shape;
    double smoothing;
  };
  const Case cases[] = {{kTriangle, 0},
                        {kSquare, 35},
                        {kRampUp, 0},
                        {kRampDown, 20},
                        {kRandom, 0}};
  constexpr int kBlock = 480;
  for (const Case& c : cases) {
    const double edge = edgeOf(c.smoothing / 100, 3.0);
    // Ten minutes in 64 bits, where the output is the gain itself, and one
    // in 32.
    for (int size : {vst3::kSample64, vst3::kSample32}) {
      SCOPED_TRACE(testing::Message()
                   << kShapeNames[c.shape] << ", " << c.smoothing << " %, "
                   << (size == vst3::kSample32 ? "32-bit" : "64-bit"));
      const std::int64_t samples =
          (size == vst3::kSample64 ? 10 : 1) * 60 * 48000;
      RunningProcessor p(factory(), kRate, size,
                         shaped(3.0, c.shape, c.smoothing));
      ASSERT_TRUE(p.ready());
      const Stereo in = ones(kBlock);
      double worst = 0;
      std::int64_t worstAt = 0;
      // The phase error at the end, from the last second: least squares on
      // gain = curve(phase + error).
      double along = 0, across = 0;
      for (std::int64_t start = 0; start < samples; start += kBlock) {
        const Stereo gain = p.block(in);
        for (int k = 0; k < kBlock; ++k) {
          const std::int64_t n = start + k;
          const double phase =
              static_cast<double>(3 * n / 48000) +
              static_cast<double>(3 * n % 48000) / 48000;
          const double exact = shapeGainAt(c.shape, phase, 1.0, edge);
          const double error = std::max(std::fabs(gain[0][k] - exact),
                                        std::fabs(gain[1][k] - exact));
          if (error > worst) {
            worst = error;
            worstAt = n;
          }
          if (n >= samples - 48000) {
            const double h = 1e-7;
            const double slope = (shapeGainAt(c.shape, phase + h, 1.0, edge) -
                                  shapeGainAt(c.shape, phase - h, 1.0, edge)) /
                                 (2 * h);
            along += (gain[0][k] - exact) * slope;
            across += slope * slope;
          }
        }
      }
      EXPECT_LT(worst, 1e-6) << "at sample " << worstAt;
      if (size == vst3::kSample64) {
        const double drift = std::fabs(along / across) / 600;
        EXPECT_LT(drift, 1e-9) << "cycles a second";
      }
    }
  }
}

TEST_F(PluginHostTest, ShapesLineUpWithTheBeatAndOffsetTurnsThem) {
  // Sync on, 1/4 at 120 BPM, the song playing from 10.25 quarters: the
  // phase is the position in quarters plus Offset, and sample 18000 falls
  // on the beat at 11 quarters.
  const double offsets[] = {0, 90, 270};
  for (int shape = kSine; shape <= kRandom; ++shape) {
    for (double offset : offsets) {
      SCOPED_TRACE(testing::Message() << kShapeNames[shape] << ", offset "
                                      << offset);
      RunningProcessor p(factory(), kRate, vst3::kSample64,
                         quorvelState(7.0, 100, 0, 1, 5, shape, 0, 0, offset));
      ASSERT_TRUE(p.ready());
      vst3::ProcessContext context = playing(120, 10.25);
      p.follow(&context);
      const Channel gain = p.run(ones(30000), 512)[0];
      const double edge = edgeOf(0, 2.0);
      for (int n = 0; n < 30000; ++n) {
        const double phase = 10.25 + n * 2.0 / kRate + offset / 360;
        ASSERT_NEAR(gain[n], shapeGainAt(shape, phase, 1.0, edge), 1e-9) << n;
      }
      if (offset != 0) continue;
      // On the beat: full but for Ramp Up, which has swelled into it and
      // starts again from the quietest; half-way, Sine, Triangle and Square
      // are at their quietest.
      const double onBeat = gain[18000];
      const double before = gain[17999];
      const double halfWay = gain[6000];
      switch (shape) {
        case kSine:
        case kTriangle:
        case kSquare:
          EXPECT_NEAR(onBeat, 1.0, 1e-9);
          EXPECT_NEAR(halfWay, 0.0, 1e-9);
          break;
        case kRampUp:
          EXPECT_NEAR(onBeat, 0.0, 1e-9);
          EXPECT_GT(before, 0.0005);  // on its way down: the return's last
          EXPECT_NEAR(gain[18000 - 48], 1.0, 1e-6);  // full 1 ms before
          break;
        case kRampDown:
          EXPECT_NEAR(onBeat, 1.0, 1e-9);
          EXPECT_LT(gain[18001], 1.0);
          break;
        default:
          break;
      }
    }
  }
}

TEST_F(PluginHostTest, OffsetTurnsTheFreeRunningCycle) {
  // Free-running at 3 Hz: the phase of sample n is 3n / 48000 plus Offset.
  struct Case {
    int shape;
    double offset;
  };
  const Case cases[] = {{kSine, 90},   {kSine, 300},  {kRampUp, 180},
                        {kSquare, 45}, {kRandom, 300}, {kTriangle, 360}};
  for (const Case& c : cases) {
    for (int size : {vst3::kSample32, vst3::kSample64}) {
      SCOPED_TRACE(testing::Message()
                   << kShapeNames[c.shape] << ", offset " << c.offset
                   << (size == vst3::kSample32 ? ", 32" : ", 64"));
      RunningProcessor p(factory(), kRate, size,
                         shaped(3.0, c.shape, 0, 0, c.offset));
      ASSERT_TRUE(p.ready());
      const Stereo out = p.run(ones(40000), 500);
      for (int n = 0; n < 40000; ++n) {
        const double exact = shapeGainAt(
            c.shape, 3.0 * n / kRate + c.offset / 360, 1.0, edgeOf(0, 3.0));
        ASSERT_NEAR(out[0][n], exact, 1e-6) << n;
        ASSERT_NEAR(out[1][n], exact, 1e-6) << n;
      }
    }
  }
}

TEST_F(PluginHostTest, SpreadRunsTheRightChannelAheadAndLeavesMonoAlone) {
  const double spreads[] = {90, 180, 37.5};
  for (int shape = kSine; shape <= kRandom; ++shape) {
    for (double spread : spreads) {
      for (int size : {vst3::kSample32, vst3::kSample64}) {
        SCOPED_TRACE(testing::Message()
                     << kShapeNames[shape] << ", spread " << spread
                     << (size == vst3::kSample32 ? ", 32" : ", 64"));
        const std::string state = shaped(2.0, shape, 10, spread, 30);
        RunningProcessor p(factory(), kRate, size, state);
        RunningProcessor mono(factory(), kRate, size, state, vst3::kMono);
        ASSERT_TRUE(p.ready() && mono.ready());
        const Stereo out = p.run(ones(30000), 512);
        const Channel alone = mono.run({ones(30000)[0], {}}, 512)[0];
        const double edge = edgeOf(0.1, 2.0);
        for (int n = 0; n < 30000; ++n) {
          const double left = 2.0 * n / kRate + 30.0 / 360;
          ASSERT_NEAR(out[0][n], shapeGainAt(shape, left, 1.0, edge), 1e-6)
              << n;
          ASSERT_NEAR(out[1][n],
                      shapeGainAt(shape, left + spread / 360, 1.0, edge), 1e-6)
              << n;
          // Mono keeps the left channel's phase.
          ASSERT_EQ(alone[n], out[0][n]) << n;
        }
        if (shape == kSine && spread == 180) {
          // Opposite phases: what one channel loses, the other gains.
          for (int n = 0; n < 30000; ++n) {
            ASSERT_NEAR(out[0][n] + out[1][n], 1.0, 1e-6) << n;
          }
        }
      }
    }
  }
}

TEST_F(PluginHostTest, RandomGivesTheSameLevelsAtTheSamePlaceInTheSong) {
  // Sync on, 1/8 at 100 BPM, Random with a little smoothing.
  const std::string state = quorvelState(7, 100, 0, 1, 8, kRandom, 5, 0, 45);
  RunningProcessor first(factory(), kRate, vst3::kSample64, state);
  RunningProcessor second(factory(), kRate, vst3::kSample64, state);
  ASSERT_TRUE(first.ready() && second.ready());
  vst3::ProcessContext a = playing(100, 16.0), b = playing(100, 16.0);
  first.follow(&a);
  second.follow(&b);
  // Two runs from the same bar: the same levels, sample for sample, though
  // the host cuts its blocks otherwise (and so rounds the positions it
  // hands in otherwise, by parts in 1e14).
  const Channel one = first.run(ones(60000), 512)[0];
  const Channel two = second.run(ones(60000), 300)[0];
  ASSERT_EQ(one.size(), two.size());
  for (size_t n = 0; n < one.size(); ++n) {
    ASSERT_NEAR(one[n], two[n], 1e-9) << n;
  }
  // Each cycle its own level: not all alike.
  std::set<double> levels;
  const int cycle = static_cast<int>(0.5 * 60 / 100 * kRate);  // 14400
  for (int n = cycle / 2; n < 60000; n += cycle) levels.insert(one[n]);
  EXPECT_GE(levels.size(), 4u);
  // A bounce: processing starts again from the same bar, and plays it alike.
  first.audio()->setProcessing(false);
  first.audio()->setProcessing(true);
  a.projectTimeMusic = 16.0;
  const Channel bounced = first.run(ones(60000), 512)[0];
  for (size_t n = 0; n < one.size(); ++n) ASSERT_EQ(bounced[n], one[n]) << n;
  // Relocated back to the bar from elsewhere: the same levels once the move
  // is led in.
  a.projectTimeMusic = 3.7;
  first.run(ones(5000), 512);
  a.projectTimeMusic = 16.0;
  const Channel again = first.run(ones(60000), 512)[0];
  for (size_t n = kRampSamples; n < again.size(); ++n) {
    ASSERT_NEAR(again[n], one[n], 1e-9) << n;
  }
}

TEST_F(PluginHostTest, SmoothingSetsHowLongEachEdgeTakes) {
  // The steepest step of a raised-cosine edge across the whole depth that
  // takes `samples` samples is pi / 2 / samples: each edge must come that
  // close to it and never go beyond.
  struct Case {
    int shape;
    double smoothing;
    double rate;
    double edgeSamples;
  };
  const Case cases[] = {
      {kSquare, 0, 3.0, 48},          // 1 ms
      {kSquare, 1, 3.0, 80},          // 1 % of half a cycle: 1.67 ms
      {kSquare, 10, 3.0, 800},        // 16.7 ms
      {kRampUp, 0, 3.0, 48},          // the return in 1 ms
      {kRampUp, 0, 0.1, 48},          // at the slowest rate too
      {kRampDown, 0, 20.0, 48},       // and the fastest
      {kRampDown, 50, 2.0, 0.25 * 24000},
  };
  for (const Case& c : cases) {
    for (int size : {vst3::kSample32, vst3::kSample64}) {
      SCOPED_TRACE(testing::Message()
                   << kShapeNames[c.shape] << ", " << c.smoothing << " % at "
                   << c.rate << " Hz"
                   << (size == vst3::kSample32 ? ", 32" : ", 64"));
      RunningProcessor p(factory(), kRate, size,
                         shaped(c.rate, c.shape, c.smoothing));
      ASSERT_TRUE(p.ready());
      // Two whole cycles, but no more than 12 s.
      const int samples = std::min(12 * 48000, static_cast<int>(
                                                   2 * kRate / c.rate + 10));
      const Channel gain = p.run(ones(samples), 512)[0];
      const double steepest = kPi / 2 / c.edgeSamples;
      // (32-bit samples round each gain by up to 6e-8.)
      EXPECT_LE(largestStep(gain), steepest * (1 + 1e-6) + 1.2e-7);
      EXPECT_GE(largestStep(gain), steepest * 0.99);
      // Between full and quietest only on the edges (and the ramps' slopes).
      if (c.shape == kSquare) {
        const int between = static_cast<int>(
            std::count_if(gain.begin(), gain.end(), [](double g) {
              return g > 1e-6 && g < 1 - 1e-6;
            }));
        EXPECT_NEAR(between, 4 * c.edgeSamples, 4 * 2);
      }
    }
  }
  // At 100 %, Square is the sine, and still full and silent once a cycle.
  RunningProcessor square(factory(), kRate, vst3::kSample64,
                          shaped(3.0, kSquare, 100));
  RunningProcessor sine(factory(), kRate, vst3::kSample64, shaped(3.0, kSine));
  const Channel a = square.run(ones(32000), 512)[0];
  const Channel b = sine.run(ones(32000), 512)[0];
  for (int n = 0; n < 32000; ++n) ASSERT_NEAR(a[n], b[n], 1e-9) << n;
  EXPECT_NEAR(*std::max_element(a.begin(), a.end()), 1.0, 1e-9);
  EXPECT_NEAR(*std::min_element(a.begin(), a.end()), 0.0, 1e-6);
  // Smoothing changes neither Sine nor Triangle.
  for (int shape : {kSine, kTriangle}) {
    SCOPED_TRACE(kShapeNames[shape]);
    RunningProcessor plain(factory(), kRate, vst3::kSample64,
                           shaped(3.0, shape));
    RunningProcessor smooth(factory(), kRate, vst3::kSample64,
                            shaped(3.0, shape, 80));
    EXPECT_EQ(plain.run(ones(20000), 512), smooth.run(ones(20000), 512));
  }
}

// Normalized value of parameter `id` at plain value `plain`.
double normalizedOf(vst3::ParamID id, double plain) {
  switch (id) {
    case kShape:
      return shapeNormalized(static_cast<int>(plain));
    case kSmoothing:
      return smoothingNormalized(plain);
    case kSpread:
      return spreadNormalized(plain);
    case kOffset:
      return offsetNormalized(plain);
    default:
      return plain;
  }
}

TEST_F(PluginHostTest, NoClickWhenShapeSmoothingSpreadOrOffsetJump) {
  // At full depth, a jump at sample 10240 (the start of a block) leads each
  // channel from the old curve to the new one: no step larger than either
  // curve's own there plus the 10 ms lead's, and on the new curve after it.
  // The lead is a crossfade: the new curve plus the jump's size shrinking
  // in a straight line, never a slide of the phase through the cycle.
  struct Setting {
    int shape;
    double smoothing, spread, offset;
  };
  struct Case {
    const char* what;
    Setting before;
    std::vector<std::pair<vst3::ParamID, double>> changes;  // plain values
    Setting after;
  };
  const Case cases[] = {
      {"Sine to Square", {kSine, 0, 0, 0}, {{kShape, kSquare}},
       {kSquare, 0, 0, 0}},
      {"Square to Ramp Up", {kSquare, 0, 0, 0}, {{kShape, kRampUp}},
       {kRampUp, 0, 0, 0}},
      {"Ramp Down to Random", {kRampDown, 30, 0, 0}, {{kShape, kRandom}},
       {kRandom, 30, 0, 0}},
      {"Random to Triangle", {kRandom, 0, 90, 0}, {{kShape, kTriangle}},
       {kTriangle, 0, 90, 0}},
      {"Smoothing 0 to 100 %", {kSquare, 0, 0, 0}, {{kSmoothing, 100}},
       {kSquare, 100, 0, 0}},
      {"Smoothing 100 to 0 % on Ramp Up", {kRampUp, 100, 0, 0},
       {{kSmoothing, 0}}, {kRampUp, 0, 0, 0}},
      {"Spread 0 to 180", {kSine, 0, 0, 0}, {{kSpread, 180}},
       {kSine, 0, 180, 0}},
      {"Spread 180 to 20 on Square", {kSquare, 10, 180, 0}, {{kSpread, 20}},
       {kSquare, 10, 20, 0}},
      {"Offset 0 to 180 on Ramp Up", {kRampUp, 0, 0, 0}, {{kOffset, 180}},
       {kRampUp, 0, 0, 180}},
      {"Offset 300 to 10 on Random", {kRandom, 20, 45, 300},
       {{kOffset, 10}}, {kRandom, 20, 45, 10}},
      {"everything at once", {kTriangle, 0, 0, 0},
       {{kShape, kRampDown}, {kSmoothing, 40}, {kSpread, 120}, {kOffset, 200}},
       {kRampDown, 40, 120, 200}},
  };
  constexpr int kAt = 10240, kSamples = 20480;
  for (const Case& c : cases) {
    for (int size : {vst3::kSample32, vst3::kSample64}) {
      SCOPED_TRACE(testing::Message()
                   << c.what << (size == vst3::kSample32 ? ", 32" : ", 64"));
      const auto stateOf = [](const Setting& s) {
        return shaped(5.0, s.shape, s.smoothing, s.spread, s.offset);
      };
      RunningProcessor p(factory(), kRate, size, stateOf(c.before));
      RunningProcessor old(factory(), kRate, size, stateOf(c.before));
      RunningProcessor now(factory(), kRate, size, stateOf(c.after));
      ASSERT_TRUE(p.ready() && old.ready() && now.ready());
      std::vector<RunningProcessor::Change> changes;
      for (const auto& [id, plain] : c.changes) {
        changes.push_back({kAt, id, normalizedOf(id, plain)});
      }
      const Stereo out = p.run(ones(kSamples), 512, changes);
      const Stereo a = old.run(ones(kSamples), 512);
      const Stereo b = now.run(ones(kSamples), 512);
      const double rounding = size == vst3::kSample32 ? 1e-6 : 1e-12;
      for (int ch = 0; ch < 2; ++ch) {
        SCOPED_TRACE(testing::Message() << "channel " << ch);
        for (int n = 1; n < kSamples; ++n) {
          const double own = std::max(std::fabs(a[ch][n] - a[ch][n - 1]),
                                      std::fabs(b[ch][n] - b[ch][n - 1]));
          ASSERT_LE(std::fabs(out[ch][n] - out[ch][n - 1]),
                    own + 1.0 / kRampSamples + rounding)
              << n;
        }
        for (int n = 0; n < kAt; ++n) ASSERT_EQ(out[ch][n], a[ch][n]) << n;
        const double jump = a[ch][kAt] - b[ch][kAt];
        for (int n = kAt; n < kAt + kRampSamples; ++n) {
          const double led =
              b[ch][n] + jump * (1 - (n - kAt) / double(kRampSamples));
          ASSERT_NEAR(out[ch][n], std::clamp(led, 0.0, 1.0), 1e-6) << n;
        }
        for (int n = kAt + kRampSamples; n < kSamples; ++n) {
          ASSERT_NEAR(out[ch][n], b[ch][n], rounding) << n;
        }
      }
    }
  }
}

TEST_F(PluginHostTest, SmoothingSpreadAndOffsetFollowEveryPoint) {
  // Paths gentler than 10 ms for the whole range, from the value before to a
  // point at sample 16000 and on to one at 40000, followed at every sample.
  struct Case {
    const char* what;
    int shape;
    vst3::ParamID id;
    double from, via, to;  // plain values
  };
  const Case cases[] = {
      {"Offset on Ramp Up", kRampUp, kOffset, 0, 90, 60},
      {"Offset on Random", kRandom, kOffset, 300, 200, 250},
      {"Spread on Sine", kSine, kSpread, 0, 180, 100},
      {"Spread on Square", kSquare, kSpread, 30, 120, 90},
      {"Smoothing on Square", kSquare, kSmoothing, 0, 60, 30},
      {"Smoothing on Ramp Down", kRampDown, kSmoothing, 50, 5, 20},
  };
  constexpr int kSamples = 48000;
  for (const Case& c : cases) {
    for (int size : {vst3::kSample32, vst3::kSample64}) {
      SCOPED_TRACE(testing::Message()
                   << c.what << (size == vst3::kSample32 ? ", 32" : ", 64"));
      double smoothing = c.id == kSmoothing ? c.from : 10;
      double spread = c.id == kSpread ? c.from : 0;
      double offset = c.id == kOffset ? c.from : 0;
      RunningProcessor p(factory(), kRate, size,
                         shaped(2.0, c.shape, smoothing, spread, offset));
      ASSERT_TRUE(p.ready());
      // Blocks of 16000: a point at the last sample of the first and the
      // third; the path runs from each block's start to its point, and holds
      // in the block between (the host's queues say so).
      const Stereo out =
          p.run(ones(kSamples), 16000,
                {{16000 - 1, c.id, normalizedOf(c.id, c.via)},
                 {kSamples - 1, c.id, normalizedOf(c.id, c.to)}});
      for (int n = 0; n < kSamples; ++n) {
        // The path's value here, and its slope per sample.
        double value = c.via, step = 0;
        if (n < 16000) {
          step = (c.via - c.from) / 15999;
          value = c.from + step * n;
        } else if (n >= 32000) {
          step = (c.to - c.via) / 15999;
          value = c.via + step * (n - 32000);
        }
        if (c.id == kSmoothing) smoothing = value;
        if (c.id == kSpread) spread = value;
        if (c.id == kOffset) offset = value;
        for (int ch = 0; ch < 2; ++ch) {
          const double shift = offset + (ch == 1 ? spread : 0);
          // Cycles a second the channel's phase turns at.
          const bool moves = c.id == kOffset || (ch == 1 && c.id == kSpread);
          const double hertz = 2.0 + (moves ? step / 360 * kRate : 0);
          const double exact =
              shapeGainAt(c.shape, 2.0 * n / kRate + shift / 360, 1.0,
                          edgeOf(smoothing / 100, std::fabs(hertz)));
          ASSERT_NEAR(out[ch][n], exact, 1e-6)
              << "channel " << ch << " at " << n;
        }
      }
    }
  }
}

TEST_F(PluginHostTest, ASlideOfOffsetNeverMakesAnEdgeShorterThanAMillisecond) {
  // Square at 0.1 Hz, its edges 1 ms; Offset (or Spread) slides through
  // half the cycle in 20 ms, a path gentle enough to follow. The edges it
  // crosses then still take 1 ms: no step beyond a 1 ms raised cosine's.
  for (vst3::ParamID id : {kOffset, kSpread}) {
    for (int size : {vst3::kSample32, vst3::kSample64}) {
      SCOPED_TRACE(testing::Message()
                   << (id == kOffset ? "Offset" : "Spread")
                   << (size == vst3::kSample32 ? ", 32" : ", 64"));
      RunningProcessor p(factory(), kRate, size, shaped(0.1, kSquare));
      ASSERT_TRUE(p.ready());
      const Stereo out = p.run(ones(9600), 4800,
                               {{959, id, normalizedOf(id, 0)},
                                {4800 + 959, id, normalizedOf(id, 180)}});
      const double steepest = kPi / 2 / 48;
      for (int ch = 0; ch < 2; ++ch) {
        EXPECT_LE(largestStep(out[ch]), steepest * 1.001) << "channel " << ch;
      }
      // And it did cross them.
      const auto [low, high] = std::minmax_element(out[1].begin(), out[1].end());
      EXPECT_LT(*low, 1e-6);
      EXPECT_GT(*high, 1 - 1e-6);
    }
  }
}

TEST_F(PluginHostTest, ShapeSwitchesAtItsSampleAndDepthFollowsItsPoints) {
  // Ramp Down from sample 3000 of a block of 8192 (led from there), Depth
  // along a path meanwhile: gain = 1 - depth * (1 - level).
  RunningProcessor p(factory(), kRate, vst3::kSample64, shaped(3.0, kSine));
  RunningProcessor sine(factory(), kRate, vst3::kSample64, shaped(3.0, kSine));
  ASSERT_TRUE(p.ready() && sine.ready());
  const Channel out =
      p.run(ones(8192), 8192,
            {{3000, kShape, shapeNormalized(kRampDown)}, {8191, kDepth, 0.2}})[0];
  const Channel reference = sine.run(ones(8192), 8192, {{8191, kDepth, 0.2}})[0];
  for (int n = 0; n < 3000; ++n) ASSERT_NEAR(out[n], reference[n], 1e-12) << n;
  EXPECT_NE(out[3000 + kRampSamples / 2],
            reference[3000 + kRampSamples / 2]);
  for (int n = 3000 + kRampSamples; n < 8192; ++n) {
    const double depth = 1.0 + (0.2 - 1.0) * n / 8191;
    ASSERT_NEAR(out[n],
                shapeGainAt(kRampDown, 3.0 * n / kRate, depth, edgeOf(0, 3)),
                1e-9)
        << n;
  }
}

TEST_F(PluginHostTest, ReportsWhereTheCycleIsAtTheEndOfEachBlock) {
  // Free-running at 3 Hz with Offset 90: after each block of 480 samples,
  // the left channel's phase at the next sample.
  RunningProcessor p(factory(), kRate, vst3::kSample32,
                     shaped(3.0, kRampUp, 0, 120, 90));
  ASSERT_TRUE(p.ready());
  for (int block = 1; block <= 60; ++block) {
    p.block(testSignal(kRate, 480));
    ASSERT_EQ(p.cyclePositionPoints(), 1);
    EXPECT_NEAR(p.cyclePosition(), fraction(3.0 * 480 * block / kRate + 0.25),
                1e-9)
        << "block " << block;
  }
  // Synced and playing: the song's position in cycles plus Offset.
  RunningProcessor synced(factory(), kRate, vst3::kSample64,
                          quorvelState(7, 50, 0, 1, 5, kSine, 0, 0, 90));
  vst3::ProcessContext context = playing(120, 33.1);
  synced.follow(&context);
  synced.block(testSignal(kRate, 1000));
  EXPECT_NEAR(synced.cyclePosition(),
              fraction(33.1 + 1000 * 2.0 / kRate + 0.25), 1e-9);
  // The host gets no Cycle position to set: a queue for it is not read.
  ParameterChanges changes;
  changes.set(kCycle, 0.5);
  const Stereo in = testSignal(kRate, 480);
  const Stereo out = synced.block(in, &changes);
  EXPECT_EQ(notFinite(out), "");
}

TEST_F(PluginHostTest, SessionsOfEarlierReleasesSoundAsTheyDid) {
  // A session saved by a release before the shapes (version 2) or the first
  // (version 1) plays today's sine, the same as a version-3 state with the
  // new values at their defaults, sample for sample.
  struct Case {
    const char* what;
    std::string old;
    std::string now;
    bool synced;
    double rate, depth;  // free-running: the sine's
  };
  const Case cases[] = {
      {"version 1", firstQuorvelState(5.5, 70, 0), quorvelState(5.5, 70, 0),
       false, 5.5, 0.7},
      {"version 2", secondQuorvelState(3.0, 40, 0),
       quorvelState(3.0, 40, 0), false, 3.0, 0.4},
      {"version 2, synced", secondQuorvelState(3.0, 90, 0, 1, 7),
       quorvelState(3.0, 90, 0, 1, 7), true, 0, 0},
  };
  for (const Case& c : cases) {
    for (const Format& format : kFormats) {
      SCOPED_TRACE(testing::Message() << c.what << ", " << format.name);
      RunningProcessor old(factory(), format.sampleRate, format.sampleSize,
                           c.old);
      RunningProcessor now(factory(), format.sampleRate, format.sampleSize,
                           c.now);
      ASSERT_TRUE(old.ready() && now.ready());
      vst3::ProcessContext a = playing(97, 2.5), b = playing(97, 2.5);
      if (c.synced) {
        old.follow(&a);
        now.follow(&b);
      }
      const Stereo in = testSignal(format.sampleRate, 30000);
      const Stereo out = old.run(in, 441);
      EXPECT_EQ(out, now.run(in, 441));
      if (c.synced) continue;
      for (size_t n = 0; n < in[0].size(); ++n) {
        const double gain = gainAt(c.rate * n / format.sampleRate, c.depth);
        for (int ch = 0; ch < 2; ++ch) {
          ASSERT_NEAR(out[ch][n], in[ch][n] * gain, 1e-6) << n;
        }
      }
    }
  }
}

}  // namespace
