/*
 * Checks the oscillator's sine gains, at symmetry 0.5 and on the left channel, against a formula
 * worked out independently in long double. Small helpers do the driving: one takes the next
 * samples by a chosen method, one cuts a long run into calls that stop at the cell's end, one
 * gathers the gains and one skips ahead. The tests then compare the gains over long runs, across
 * rate changes, moves and resets, and with depths or increments that vary by sample. Taking,
 * skipping and moving all change the Lfo's state, so the order of calls in a test fixes the phase
 * it expects.
 */
#include "plugin/engine/lfo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace quorvel {
namespace {

constexpr double kPi = 3.141592653589793;

// The gain at `phase` cycles and depth `depth`, worked out plainly: the
// phase is taken to within a cycle in long double first.
double gainAt(long double phase, double depth) {
  // The whole cycles come off before the value is narrowed to double, so where long double is the
  // wider type a phase thousands of cycles in keeps its fine digits. Flooring also brings negative
  // phases into range: -0.4 becomes 0.6.
  const double cycle = static_cast<double>(phase - std::floor(phase));
  return 1.0 - depth * (1.0 - std::cos(2 * kPi * cycle)) / 2;
}

// The three ways a host's block takes its gains from the oscillator.
enum class Method { kGains, kCurve64, kCurve32 };

const char* nameOf(Method method) {
  return method == Method::kGains     ? "gains()"
         : method == Method::kCurve64 ? "curve(), 64-bit"
                                      : "curve(), 32-bit";
}

// The gains on `curve`, worked out in double from its numbers.
template <typename Sample>
void evaluate(const Lfo::Curve<Sample>& curve, int count, double* out) {
  for (int k = 0; k < count; ++k) {
    // The per-sample half depths win over the single one when they are set, as Curve lays down.
    // The right channel's cosine is not evaluated here.
    const double half =
        curve.halfDepths != nullptr ? curve.halfDepths[k] : curve.halfDepth;
    // Widening the cell's values first makes the products double even for a float curve, so the
    // error measured comes from the curve's own numbers and not from this arithmetic.
    const double cosine =
        static_cast<double>(curve.cellCos) * curve.cosTable[k] -
        static_cast<double>(curve.cellSin) * curve.sinTable[k];
    out[k] = 1.0 + half * (cosine - 1.0);
  }
}

// The next `count` gains of `lfo` at `depth`, taken by `method`.
void take(Lfo& lfo, Method method, int count, double depth, double* out) {
  // Each of the three branches also advances the phase by `count`, so a sample can be taken only
  // once. The assertions below leave just this function when they fail, and the caller goes on
  // with `out` unfilled.
  if (method == Method::kGains) {
    lfo.gains(count, depth, nullptr, nullptr, out);
  } else if (method == Method::kCurve64) {
    Lfo::Curve<double> curve;
    ASSERT_TRUE(
        lfo.curve(count, depth, static_cast<const double*>(nullptr), curve));
    evaluate(curve, count, out);
  } else {
    Lfo::Curve<float> curve;
    ASSERT_TRUE(
        lfo.curve(count, depth, static_cast<const float*>(nullptr), curve));
    evaluate(curve, count, out);
  }
}

// Runs `lfo` over `samples` samples in calls whose sizes go round `cuts`,
// each cut short at the end of the cell, and hands every call's gains to
// `check(first, count, gains)`.
template <typename Check>
void run(Lfo& lfo, Method method, std::int64_t samples, double depth,
         const std::vector<int>& cuts, Check check) {
  // One cell is enough, because no call is longer than cellRoom(), which is asserted to be at most
  // kCell.
  double gains[Lfo::kCell];
  size_t call = 0;
  for (std::int64_t at = 0; at < samples; ++call) {
    const int room = lfo.cellRoom();
    ASSERT_GE(room, 1);
    ASSERT_LE(room, Lfo::kCell);
    // `cuts` must not be empty and its sizes must be positive, or the loop would not move on. A
    // clipped size is used up, not resumed: cuts of 500, 12 and 3 give calls of 500 and 12 in the
    // first cell, then 3, 500 and 9 in the second.
    const int count = static_cast<int>(
        std::min<std::int64_t>({cuts[call % cuts.size()], room, samples - at}));
    take(lfo, method, count, depth, gains);
    check(at, count, gains);
    at += count;
  }
}

// Gains of `samples` samples, collected.
std::vector<double> collect(Lfo& lfo, Method method, std::int64_t samples,
                            double depth, const std::vector<int>& cuts) {
  // Zero samples give an empty vector, which the tests of moves rely on for a move made before
  // anything has played.
  std::vector<double> all;
  run(lfo, method, samples, depth, cuts,
      [&](std::int64_t, int count, const double* gains) {
        all.insert(all.end(), gains, gains + count);
      });
  return all;
}

// Skips `samples` samples a cell at a time, as a bypassed host would.
void skipAhead(Lfo& lfo, std::int64_t samples) {
  while (samples > 0) {
    // skip() is bound by the cell like the calls that give gains, so the room is asked for again
    // before each call.
    const int count =
        static_cast<int>(std::min<std::int64_t>(lfo.cellRoom(), samples));
    lfo.skip(count, nullptr);
    samples -= count;
  }
}

// The sizes do not add up to a cell, so calls begin at many places within one. The first five
// reach sample 505, and the sixth, 512, is clipped to the 7 samples left.
const std::vector<int> kMixedCuts = {1, 7, 100, 333, 64, 512, 2, 511};

TEST(LfoTest, GainsLieOnTheCurveOverLongRuns) {
  // Tens of millions of samples, and a run across the point where the
  // phase is anchored afresh (after 2^30 samples).
  constexpr std::int64_t kReanchor = std::int64_t{1} << 30;
  struct Case {
    const char* what;
    Method method;
    double increment;
    double depth;
    double anchor;
    std::int64_t skipped;  // before the gains are checked
    std::int64_t samples;
    double tolerance;
  };
  // Both runs across the fresh anchor start a few thousand samples short of it and take 10000, so
  // gains are checked on either side. The 32-bit curve has a wider tolerance for float's rounding.
  const Case cases[] = {
      {"3 Hz at 48 kHz", Method::kGains, 3.0 / 48000, 1.0, 0.0, 0, 20000000,
       1e-9},
      {"an awkward increment, half depth", Method::kCurve64, 0.000123456789,
       0.5, 0.3, 0, 20000000, 1e-9},
      {"20 Hz at 44.1 kHz", Method::kGains, 20.0 / 44100, 0.8, 0.9, 0, 2000000,
       1e-9},
      {"0.1 Hz at 192 kHz", Method::kCurve64, 0.1 / 192000, 1.0, 0.0, 0,
       2000000, 1e-9},
      {"a third of a cycle a sample", Method::kGains, 1.0 / 3, 1.0, 0.1, 0,
       1000000, 1e-9},
      {"standing still", Method::kGains, 0.0, 1.0, 0.25, 0, 100000, 1e-9},
      {"32-bit curve", Method::kCurve32, 7.0 / 48000, 1.0, 0.6, 0, 2000000,
       1e-6},
      {"across the fresh anchor", Method::kGains, 0.000123456789, 1.0, 0.7,
       kReanchor - 3000, 10000, 1e-9},
      {"across the fresh anchor, curve", Method::kCurve64, 3.0 / 48000, 1.0,
       0.0, kReanchor - 2900, 10000, 1e-9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.what << ", " << nameOf(c.method));
    Lfo lfo;
    lfo.setIncrement(c.increment);
    // The move is not smooth, so no lead is started. A lead would bend the gains away from the
    // formula, and curve() would return false.
    lfo.moveTo(c.anchor, c.depth, false);
    skipAhead(lfo, c.skipped);
    // Only the largest error is kept and judged once at the end, so a failing run of millions of
    // samples reports one line with its place instead of one for each sample.
    double worst = 0.0;
    std::int64_t worstAt = 0;
    run(lfo, c.method, c.samples, c.depth, kMixedCuts,
        [&](std::int64_t first, int count, const double* gains) {
          for (int k = 0; k < count; ++k) {
            // `m` counts from the move, skipped samples included, so the expected phase comes from
            // a single multiplication and gathers no rounding error of its own to hide a drift in
            // the oscillator.
            const std::int64_t m = c.skipped + first + k;
            const long double phase =
                c.anchor + static_cast<long double>(m) * c.increment;
            const double error = std::fabs(gains[k] - gainAt(phase, c.depth));
            if (error > worst) {
              worst = error;
              worstAt = m;
            }
          }
        });
    EXPECT_LT(worst, c.tolerance) << "at sample " << worstAt;
    const long double end =
        c.anchor +
        static_cast<long double>(c.skipped + c.samples) * c.increment;
    EXPECT_NEAR(lfo.phase(), static_cast<double>(end - std::floor(end)), 1e-10);
  }
}

TEST(LfoTest, TheSameGainsHoweverTheSamplesAreCut) {
  const std::vector<int> patterns[] = {
      {Lfo::kCell}, {1}, {7}, kMixedCuts, {500, 12, 3}};
  for (Method method : {Method::kGains, Method::kCurve64, Method::kCurve32}) {
    // Declared inside the loop over methods, so each method is compared only with itself. The
    // three need not agree to the last bit with one another.
    std::vector<double> first;
    for (const std::vector<int>& cuts : patterns) {
      SCOPED_TRACE(testing::Message()
                   << nameOf(method) << ", first call of " << cuts[0]);
      Lfo lfo;
      lfo.setIncrement(0.000123456789);
      lfo.moveTo(0.4, 0.7, false);
      // 20557 samples pass the 16th and 32nd cells, where the cosine is worked out afresh, and end
      // 77 samples into a cell.
      const std::vector<double> gains =
          collect(lfo, method, 40 * Lfo::kCell + 77, 0.7, cuts);
      if (first.empty()) {
        first = gains;
      } else {
        // Exact equality is meant here: a gain depends on the sample's place after the anchor and
        // not on the cuts, so even a difference in the last bit would show a dependence on block
        // size.
        EXPECT_EQ(gains, first);
      }
    }
  }
}

TEST(LfoTest, SetIncrementKeepsThePhaseContinuous) {
  // Rate changes at samples that fall anywhere in a cell; setting the same
  // increment again changes nothing.
  struct Segment {
    int samples;
    double increment;
  };
  const Segment segments[] = {{1000, 3.0 / 48000},
                              {777, 7.0 / 48000},
                              {513, 0.001},
                              {1, 0.4},
                              {2, 0.4},
                              {4000, 3.0 / 48000},
                              {3, 0.0},
                              {1500, 0.000123456789}};
  for (Method method : {Method::kGains, Method::kCurve64}) {
    SCOPED_TRACE(nameOf(method));
    Lfo lfo;
    // Summed segment by segment and never wrapped, since gainAt drops whole cycles. It is 0.0625
    // after the first segment, and the single sample at 0.4 takes it from about 0.689 past 1.
    long double start = 0.0;  // the phase at the segment's first sample
    for (const Segment& s : segments) {
      SCOPED_TRACE(testing::Message() << s.samples << " samples at "
                                      << s.increment << " cycles a sample");
      lfo.setIncrement(s.increment);
      EXPECT_NEAR(lfo.phase(), static_cast<double>(start - std::floor(start)),
                  1e-12);
      run(lfo, method, s.samples, 1.0, kMixedCuts,
          [&](std::int64_t first, int count, const double* gains) {
            // This runs after a call's gains are taken and before the next call, so it repeats the
            // increment at every cut. If that disturbed the phase, the following gains would leave
            // the formula.
            lfo.setIncrement(s.increment);
            for (int k = 0; k < count; ++k) {
              const long double phase =
                  start + static_cast<long double>(first + k) * s.increment;
              ASSERT_NEAR(gains[k], gainAt(phase, 1.0), 1e-9)
                  << "at " << first + k;
            }
          });
      start += static_cast<long double>(s.samples) * s.increment;
    }
  }
}

TEST(LfoTest, MoveToLeadsTheGainFromTheOldCurveToTheNew) {
  struct Case {
    const char* what;
    double increment;
    double depth;
    int ramp;
    int before;  // samples played before the move
    double target;
    bool smooth;
    bool leads;
  };
  // In the first case the old curve stands at phase 0.25, gain 0.5, and the new one at 0.6, gain
  // about 0.095, so the lead starts near 0.405. The step under the trace is only about 0.00004 of
  // gain, from phase 0 to 0.002.
  const Case cases[] = {
      {"3 Hz, full depth", 3.0 / 48000, 1.0, 441, 4000, 0.6, true, true},
      {"standing still: the lead's steps alone", 0.0, 1.0, 441, 10, 0.5, true,
       true},
      {"20 Hz, mid-cell", 20.0 / 44100, 0.7, 481, 1234, 0.05, true, true},
      {"a target below 0", 3.0 / 48000, 1.0, 441, 4000, -0.4, true, true},
      {"a target above 1", 3.0 / 48000, 1.0, 441, 4000, 1.9, true, true},
      {"a short ramp", 0.001, 0.9, 16, 300, 0.8, true, true},
      {"a step under the trace, taken at once", 3.0 / 48000, 1.0, 441, 0, 0.002,
       true, false},
      {"no depth, nothing to lead", 3.0 / 48000, 0.0, 441, 4000, 0.6, true,
       false},
      {"not smooth: a jump", 3.0 / 48000, 1.0, 441, 4000, 0.6, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Lfo lfo;
    lfo.setRampSamples(c.ramp);
    lfo.setIncrement(c.increment);
    const std::vector<double> played =
        collect(lfo, Method::kGains, c.before, c.depth, kMixedCuts);
    const long double next = static_cast<long double>(c.before) * c.increment;
    const double from = gainAt(next, c.depth);  // the old curve, next sample
    lfo.moveTo(c.target, c.depth, c.smooth);
    EXPECT_NEAR(lfo.phase(), c.target - std::floor(c.target), 1e-15);
    // Stops the whole test on a mismatch, since the expected gains below are built on whether a
    // lead is running.
    ASSERT_EQ(lfo.leading(), c.leads);
    EXPECT_EQ(lfo.leadLeft(), c.leads ? c.ramp : 0);
    if (c.leads) {
      // No curve while the gain is on its way, and nothing done.
      Lfo::Curve<double> curve;
      EXPECT_FALSE(
          lfo.curve(16, c.depth, static_cast<const double*>(nullptr), curve));
      EXPECT_EQ(lfo.leadLeft(), c.ramp);
    }
    // Runs well past the ramp, so the samples after it show that the gain stays on the new curve
    // once the lead has ended.
    const int samples = c.ramp + 2000;
    const std::vector<double> gains =
        collect(lfo, Method::kGains, samples, c.depth, kMixedCuts);
    EXPECT_FALSE(lfo.leading());
    const long double target = c.target;
    const double lead = from - gainAt(target, c.depth);
    // Starts with the step across the move itself, from the last gain played to the first one
    // after it. With nothing played there is no such step.
    double largest = played.empty() ? 0.0 : std::fabs(gains[0] - played.back());
    for (int k = 0; k < samples; ++k) {
      const double curve = gainAt(target + k * c.increment, c.depth);
      // The lead is whole at k = 0, where curve plus lead equals `from`, has one part in `ramp`
      // left at the last led sample, and is gone at k = ramp. The clamp matters because the curve
      // moves while the lead shrinks, so their sum could pass 0 or 1.
      const double expected =
          c.leads && k < c.ramp
              ? std::clamp(curve + lead * (c.ramp - k) / c.ramp, 0.0, 1.0)
              : curve;
      ASSERT_NEAR(gains[k], expected, 1e-9) << "at " << k;
      if (k > 0)
        largest = std::max(largest, std::fabs(gains[k] - gains[k - 1]));
    }
    if (c.leads) {
      // From where the old curve would have gone, and no step larger than
      // the lead's own step and the curve's.
      EXPECT_NEAR(gains[0], from, 1e-12);
      // The gain's slope is at most pi * depth per cycle, which times the increment bounds the
      // curve's own step. For the first case that is about 0.00020, beside 0.00092 for the lead.
      EXPECT_LE(largest,
                std::fabs(lead) / c.ramp + kPi * c.depth * c.increment + 1e-12);
    } else {
      EXPECT_NEAR(gains[0], gainAt(target, c.depth), 1e-12);
    }
    if (c.increment == 0.0) {
      // With the phase at rest the curve adds nothing, so the largest step must equal the lead's,
      // here 1 / 441, and not merely stay below it.
      EXPECT_NEAR(largest, std::fabs(lead) / c.ramp, 1e-12);
    }
  }
}

TEST(LfoTest, AMoveDuringALeadStartsFromTheLedGain) {
  constexpr int kRamp = 441;
  const double increment = 3.0 / 48000;
  Lfo lfo;
  lfo.setRampSamples(kRamp);
  lfo.setIncrement(increment);
  lfo.moveTo(0.5, 1.0, false);  // gain 0
  lfo.moveTo(0.0, 1.0, true);   // led back up towards 1
  std::vector<double> gains = collect(lfo, Method::kGains, 200, 1.0, {64});
  ASSERT_TRUE(lfo.leading());
  // Where the led gain goes next: the new curve plus what is left of the
  // lead.
  const double lead = 0.0 - gainAt(0.0, 1.0);
  // After 200 samples 241 / 441 of the lead of -1 is left, and the curve is at about 0.998, which
  // puts the next gain near 0.452.
  const double next = gainAt(200 * static_cast<long double>(increment), 1.0) +
                      lead * (kRamp - 200) / kRamp;
  lfo.moveTo(0.5, 1.0, true);
  EXPECT_EQ(lfo.leadLeft(), kRamp);
  const std::vector<double> after =
      collect(lfo, Method::kGains, kRamp + 100, 1.0, {100});
  EXPECT_NEAR(after[0], next, 1e-9);
  // Joined into one run so that the loop below also checks the step across the second move.
  gains.insert(gains.end(), after.begin(), after.end());
  // Gains lie between 0 and 1, so no lead is longer than 1 and its step is at most 1 / kRamp. The
  // second term is the steepest step of the curve at depth 1.
  const double step = 1.0 / kRamp + kPi * increment;
  for (size_t n = 1; n < gains.size(); ++n) {
    ASSERT_LE(std::fabs(gains[n] - gains[n - 1]), step) << "at " << n;
  }
  EXPECT_NEAR(after[kRamp], gainAt(0.5 + kRamp * increment, 1.0), 1e-12);
}

TEST(LfoTest, GainsTakeDepthsAndIncrementsSampleBySample) {
  constexpr int kCount = 300;
  std::vector<double> depths(kCount), increments(kCount);
  for (int k = 0; k < kCount; ++k) {
    depths[k] = 0.5 + 0.5 * std::sin(k / 37.0);
    increments[k] = 0.0001 + 0.002 * k / kCount;
  }
  struct Case {
    const char* what;
    bool depths;
    bool increments;
  };
  const Case cases[] = {{"depths", true, false},
                        {"increments", false, true},
                        {"both", true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Lfo lfo;
    lfo.setIncrement(0.0005);
    lfo.moveTo(0.8, 1.0, false);
    long double phase = 0.8;
    // Several calls in a row, then on at the last increment.
    for (int call = 0; call < 5; ++call) {
      // A call may be shorter than the arrays when the cell ends first. Each call reads them from
      // their first entry again, and the expected values do the same.
      const int count = std::min(kCount, lfo.cellRoom());
      double gains[kCount];
      // The fixed depth of 0.25 is passed even with `depths` set, to show that the array takes its
      // place.
      lfo.gains(count, 0.25, c.depths ? depths.data() : nullptr,
                c.increments ? increments.data() : nullptr, gains);
      for (int k = 0; k < count; ++k) {
        const double depth = c.depths ? depths[k] : 0.25;
        ASSERT_NEAR(gains[k], gainAt(phase, depth), 1e-9)
            << "call " << call << ", at " << k;
        // Added after the sample is checked, because increments[k] is the step from sample k to
        // the next. The first sample is therefore still at 0.8.
        phase += c.increments ? increments[k] : 0.0005;
      }
      EXPECT_NEAR(lfo.phase(), static_cast<double>(phase - std::floor(phase)),
                  1e-12);
    }
    // The oscillator goes on at the last increment it was given. That is the array's last entry
    // only if the final call above took all kCount samples, so keep this in step with the counts.
    const double last = c.increments ? increments[kCount - 1] : 0.0005;
    const std::vector<double> after =
        collect(lfo, Method::kGains, 3000, 1.0, kMixedCuts);
    for (size_t k = 0; k < after.size(); ++k) {
      ASSERT_NEAR(after[k], gainAt(phase + k * last, 1.0), 1e-9) << k;
    }
  }
}

TEST(LfoTest, CurveTakesHalfDepthsSampleBySample) {
  constexpr int kCount = 200;
  std::vector<double> halves64(kCount);
  std::vector<float> halves32(kCount);
  for (int k = 0; k < kCount; ++k) {
    // Half depths from 0 to 0.5, hence depths from 0 to 1.
    halves64[k] = 0.25 + 0.25 * std::cos(k / 20.0);
    halves32[k] = static_cast<float>(halves64[k]);
  }
  for (bool wide : {true, false}) {
    SCOPED_TRACE(wide ? "64-bit" : "32-bit");
    Lfo lfo;
    lfo.setIncrement(0.00037);
    lfo.moveTo(0.1, 1.0, false);
    skipAhead(lfo, 300);  // into the cell, so the curve starts mid-table
    // 300 samples into a cell of 512 leave 212, enough to take all 200 in one call.
    ASSERT_GE(lfo.cellRoom(), kCount);
    double gains[kCount];
    if (wide) {
      Lfo::Curve<double> curve;
      // Depth 0 would hold the gain at 1 throughout, so the check below passes only if the half
      // depths are used instead. The pointer must come back unchanged, not as a copy.
      ASSERT_TRUE(lfo.curve(kCount, 0.0, halves64.data(), curve));
      EXPECT_EQ(curve.halfDepths, halves64.data());
      evaluate(curve, kCount, gains);
    } else {
      Lfo::Curve<float> curve;
      ASSERT_TRUE(lfo.curve(kCount, 0.0, halves32.data(), curve));
      EXPECT_EQ(curve.halfDepths, halves32.data());
      evaluate(curve, kCount, gains);
    }
    for (int k = 0; k < kCount; ++k) {
      const long double phase = 0.1 + (300.0L + k) * 0.00037;
      // The 32-bit run is also held to the double half depths, its wider tolerance covering their
      // rounding to float.
      ASSERT_NEAR(gains[k], gainAt(phase, 2 * halves64[k]), wide ? 1e-9 : 1e-6)
          << k;
    }
  }
}

TEST(LfoTest, SkipAdvancesAsGainsWould) {
  struct Case {
    const char* what;
    bool increments;
    bool leading;
  };
  const Case cases[] = {{"steady", false, false},
                        {"increments", true, false},
                        {"while a moved gain is led", false, true}};
  std::vector<double> increments(400);
  for (size_t k = 0; k < increments.size(); ++k) {
    increments[k] = 0.0002 + 0.000001 * k;
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Lfo taking, skipping;
    for (Lfo* lfo : {&taking, &skipping}) {
      lfo->setIncrement(0.00031);
      lfo->moveTo(0.2, 1.0, false);
      // The default ramp is 441 samples, so after the 400 below the lead still has 41 to go. The
      // skipped oscillator must have shortened its lead by as much, and the later comparison
      // covers the lead's end.
      if (c.leading) lfo->moveTo(0.7, 1.0, true);
    }
    // 400 samples taken by one, skipped by the other.
    const double* steps = c.increments ? increments.data() : nullptr;
    for (int done = 0; done < 400;) {
      // With increments the 400 go in one call, since the array is read from its start each time
      // and a second call would repeat its first entries.
      const int count =
          c.increments ? 400 : std::min(400 - done, taking.cellRoom());
      double gains[400];
      taking.gains(count, 1.0, nullptr, steps, gains);
      skipping.skip(count, steps);
      done += count;
    }
    EXPECT_NEAR(skipping.phase(), taking.phase(), 1e-15);
    EXPECT_EQ(skipping.leading(), taking.leading());
    EXPECT_EQ(skipping.leadLeft(), taking.leadLeft());
    const std::vector<double> a =
        collect(taking, Method::kGains, 3000, 1.0, kMixedCuts);
    const std::vector<double> b =
        collect(skipping, Method::kGains, 3000, 1.0, kMixedCuts);
    for (size_t k = 0; k < a.size(); ++k) {
      ASSERT_NEAR(b[k], a[k], 1e-12) << k;
    }
  }
}

TEST(LfoTest, ResetStartsAgainAtPhaseZero) {
  Lfo lfo;
  lfo.setIncrement(0.001);
  collect(lfo, Method::kGains, 1234, 1.0, kMixedCuts);
  lfo.moveTo(0.5, 1.0, true);
  // Makes sure there is a lead for reset() to clear; otherwise the checks after it would prove
  // nothing about leads.
  ASSERT_TRUE(lfo.leading());
  lfo.reset();
  EXPECT_EQ(lfo.phase(), 0.0);
  EXPECT_FALSE(lfo.leading());
  EXPECT_EQ(lfo.cellRoom(), Lfo::kCell);
  // No increment is set again, so these gains also show that reset() keeps the old one. Taking
  // them through curve() would fail if a lead were still running.
  const std::vector<double> gains =
      collect(lfo, Method::kCurve64, 2000, 1.0, kMixedCuts);
  for (size_t k = 0; k < gains.size(); ++k) {
    ASSERT_NEAR(gains[k], gainAt(k * 0.001L, 1.0), 1e-9) << k;
  }
}

}  // namespace
}  // namespace quorvel
