// Symmetry without a host: each shape's loud share at 25 % and 75 % against
// formulas of its own, the range narrowed at high rates, every shape as it
// was at 50 %, and changes of Symmetry, a step or the shape to and from
// Pattern led without a click.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "plugin/engine/lfo.h"
#include "plugin/engine/shape.h"

namespace quorvel {
namespace {

constexpr double kPi = 3.141592653589793;

// The name is looked up by the enumerator's value, so the table must keep the order of Shape and
// gain an entry when a shape is added.
const char* nameOf(Shape shape) {
  static const char* const names[] = {"Sine",      "Triangle", "Square",
                                      "Ramp Up",   "Ramp Down", "Random",
                                      "Pattern"};
  return names[static_cast<int>(shape)];
}

// Worked out here rather than taken from riseAt, so that a mistake there cannot hide in both.
// Unlike riseAt it does not clamp t; the branches that call it keep t within 0 to 1.
double rise(double t) { return (1 - std::cos(kPi * t)) / 2; }

// The phase warped so that the loud half of the curve, a quarter of a cycle
// on either side of phase 0, takes `s` of the cycle.
double warp(double p, double s) {
  // The three lines meet at phases 0.25 and 0.75, so the warped curve has no step. With s = 0.25,
  // p = 0.125 gives 0.125 / 0.5 = 0.25, and p = 0.5 gives 0.25 + 0.375 / 1.5 = 0.5: the middle of
  // the cycle stays where it was. At s = 0.5 the phase comes back unchanged.
  if (p < s / 2) return p / (2 * s);
  if (p < 1 - s / 2) return 0.25 + (p - s / 2) / (2 * (1 - s));
  return 0.75 + (p - (1 - s / 2)) / (2 * s);
}

// Each shape's level at symmetry `s` as docs/plugin.md writes it, worked
// out here on its own: phase p, edge width w.
double formula(Shape shape, double p, double w, double s) {
  switch (shape) {
    case Shape::kSine:
      return (1 + std::cos(2 * kPi * warp(p, s))) / 2;
    case Shape::kTriangle:
      return std::fabs(1 - 2 * warp(p, s));
    case Shape::kSquare: {
      // The centres of the falling and the rising edge. The level is above 0.5 before a and after
      // b, s / 2 each, which makes s whatever w is. The edges neither overlap nor cross the
      // cycle's ends as long as w is no more than the shorter of s and 1 - s.
      const double a = s / 2, b = 1 - s / 2;
      if (p < a - w / 2) return 1;
      if (p < a + w / 2) return 1 - rise((p - a + w / 2) / w);
      if (p < b - w / 2) return 0;
      if (p < b + w / 2) return rise((p - b + w / 2) / w);
      return 1;
    }
    case Shape::kRampUp: {
      // The return edge spends its first w / 2 above the middle, so the rise has to bring only s -
      // w / 2 of loud time before 1 - w. With s = 0.25 and w = 0.002, c is 0.749: loud from there
      // to 0.998, then 0.001 more on the edge. Both divisors below stay above 0 while w is no more
      // than the shorter part.
      const double c = 1 - w / 2 - s;  // where it crosses the middle
      if (p < c) return 0.5 * p / c;
      if (p < 1 - w) return 0.5 + 0.5 * (p - c) / (1 - w - c);
      return 1 - rise((p - 1 + w) / w);
    }
    case Shape::kRampDown: {
      // Mirrored from Ramp Up: the last half of the return edge is already loud, so the fall
      // crosses the middle w / 2 before s. With s = 0.75 and w = 0.002 that is at 0.749.
      const double c = s - w / 2;
      if (p < c) return 1 - 0.5 * p / c;
      if (p < 1 - w) return 0.5 - 0.5 * (p - c) / (1 - w - c);
      return rise((p - 1 + w) / w);
    }
    default:
      // No level is negative, so a shape without a formula here would fail the comparison instead
      // of passing by chance.
      return -1;
  }
}

// The shapes whose formula depends on symmetry. Random ignores it, and Pattern uses it to divide
// pairs of steps rather than to warp the cycle.
const Shape kWarped[] = {Shape::kSine, Shape::kTriangle, Shape::kSquare,
                         Shape::kRampUp, Shape::kRampDown};

TEST(Symmetry, EachShapeFollowsItsFormula) {
  for (Shape shape : kWarped) {
    for (double s : {0.1, 0.25, 0.667, 0.75, 0.9}) {
      // At smoothing 1 the edge is as wide as the shorter part, the tightest fit: at s = 0.1 it is
      // 0.1 of a cycle, so Square's loud part is nothing but edges. At smoothing 0 it is 1 ms of
      // 500 ms, 0.002.
      for (double smoothing : {0.0, 0.4, 1.0}) {
        const double w = edgeWidth(shape, smoothing, 2.0, s);
        SCOPED_TRACE(testing::Message() << nameOf(shape) << ", symmetry " << s
                                        << ", edge " << w);
        const Contour contour{s, kDefaultSteps};
        // Stops short of phase 1, which shapeLevel would take as 0 and the formula would not.
        for (int i = 0; i < 4000; ++i) {
          const double p = i / 4000.0;
          ASSERT_NEAR(shapeLevel(shape, p, w, 0, 0, contour),
                      formula(shape, p, w, s), 1e-10)
              << "at " << p;
        }
      }
    }
  }
}

// `count` gains of the left channel at depth 1 (gain = level).
std::vector<double> gainsOf(Lfo& lfo, int count) {
  // Reading the gains moves the oscillator on by `count` samples, so a second call continues where
  // the first ended. A test that must not move it reads from a copy.
  std::vector<double> out(count);
  lfo.gains(count, 1.0, nullptr, nullptr, out.data());
  return out;
}

Lfo makeLfo(Shape shape, double symmetry, double smoothing, double hertz) {
  Lfo lfo;
  lfo.setSampleRate(48000);
  lfo.setIncrement(hertz / 48000);
  // With the last argument false each setting holds at once, with no lead from the curve before,
  // so the first gain read is already on the asked curve. Tests of leads call the setters again
  // with true.
  lfo.setShape(shape, 0.0, false);
  lfo.setSymmetry(symmetry, 0.0, false);
  lfo.setSmoothing(smoothing, 0.0, false);
  return lfo;
}

TEST(Symmetry, EachShapeIsLoudForItsShareAndKeepsItsFullAndQuietest) {
  // 2 Hz at 48 kHz: 24000 samples a cycle. Where each shape is full and
  // quietest, as phases, functions of the edge width w: where it was.
  // (The Ramps' full or quietest is where their return edge starts: the
  // cycle's end less w, given as 1.)
  struct Case {
    Shape shape;
    double full, quietest;
  };
  const Case cases[] = {
      {Shape::kSine, 0, 0.5},   {Shape::kTriangle, 0, 0.5},
      {Shape::kSquare, 0, 0.5}, {Shape::kRampUp, 1, 0},
      {Shape::kRampDown, 0, 1},
  };
  constexpr int kCycle = 24000;
  for (const Case& c : cases) {
    for (double s : {0.25, 0.75}) {
      for (double smoothing : {0.0, 0.5}) {
        SCOPED_TRACE(testing::Message() << nameOf(c.shape) << ", symmetry "
                                        << s << ", smoothing " << smoothing);
        Lfo lfo = makeLfo(c.shape, s, smoothing, 2.0);
        const std::vector<double> gains = gainsOf(lfo, kCycle);
        const double w = lfo.edge();
        // 1 ms of a 500 ms cycle is 0.002; at smoothing 0.5 it is half the shorter part, 0.125 at
        // both symmetries.
        EXPECT_NEAR(w, smoothing == 0 ? 0.002 : 0.5 * std::min(s, 1 - s),
                    1e-12);
        const int loud = static_cast<int>(
            std::count_if(gains.begin(), gains.end(),
                          [](double g) { return g > 0.5; }));
        // The count may be off by a sample at each of the two crossings of the middle, hence two
        // samples. At 25 % about 6000 of the 24000 are loud.
        EXPECT_NEAR(static_cast<double>(loud) / kCycle, s, 2.0 / kCycle);
        EXPECT_NEAR(*std::max_element(gains.begin(), gains.end()), 1.0, 1e-9);
        EXPECT_NEAR(*std::min_element(gains.begin(), gains.end()), 0.0, 1e-9);
        // Turns the table's 1 into the start of the return edge, known only once w is. At w =
        // 0.002 that is 0.998, sample 23952 exactly, so the sampled largest and smallest gains can
        // reach 1 and 0 so closely.
        const double full = c.full == 1 ? 1 - w : c.full;
        const double quietest = c.quietest == 1 ? 1 - w : c.quietest;
        const Contour contour{s, kDefaultSteps};
        EXPECT_NEAR(shapeLevel(c.shape, full, w, 0, 0, contour), 1.0, 1e-12);
        EXPECT_NEAR(shapeLevel(c.shape, quietest, w, 0, 0, contour), 0.0,
                    1e-12);
      }
    }
  }
}

TEST(Symmetry, RandomIsUnaffected) {
  Lfo even = makeLfo(Shape::kRandom, 0.5, 0.3, 5.0);
  Lfo odd = makeLfo(Shape::kRandom, 0.2, 0.3, 5.0);
  // Compared for exact equality over a little more than three cycles (9600 samples each), so that
  // the changes from one random level to the next are covered too.
  EXPECT_EQ(gainsOf(even, 30000), gainsOf(odd, 30000));
  EXPECT_EQ(usableSymmetry(Shape::kRandom, 0.2, 5.0), 0.5);
}

TEST(Symmetry, AtFiftyPercentEveryShapeIsAsItWas) {
  // Set to 50 % after another value, every shape gives the gains it gave
  // before there was a Symmetry, bit for bit, and the Sine its cosine
  // curve.
  for (int i = 0; i < kShapeCount; ++i) {
    const auto shape = static_cast<Shape>(i);
    SCOPED_TRACE(nameOf(shape));
    Lfo fresh = makeLfo(shape, 0.5, 0.3, 3.0);
    Lfo back = makeLfo(shape, 0.2, 0.3, 3.0);
    // Only `back` has been away from 50 %. Anything left over from 0.2 would show as a difference
    // from `fresh`.
    back.setSymmetry(0.5, 0.0, false);
    EXPECT_EQ(gainsOf(back, 20000), gainsOf(fresh, 20000));
    for (double p = 0; p < 1; p += 0.001) {
      EXPECT_EQ(shapeLevel(shape, p, 0.1, 0.3, 0.6, Contour{}),
                shapeLevel(shape, p, 0.1, 0.3, 0.6));
    }
    Lfo::Curve<double> curve;
    // The curve form is a plain cosine, so it is offered for the Sine at 50 % alone; the other
    // shapes must be refused.
    EXPECT_EQ(back.curve(64, 1.0, static_cast<const double*>(nullptr), curve),
              shape == Shape::kSine);
  }
  // Away from 50 % the Sine is not the cosine curve's.
  Lfo warped = makeLfo(Shape::kSine, 0.3, 0.0, 3.0);
  Lfo::Curve<double> curve;
  EXPECT_FALSE(
      warped.curve(64, 1.0, static_cast<const double*>(nullptr), curve));
}

TEST(Symmetry, TheRangeNarrowsSoThatEachPartLastsTwoMilliseconds) {
  struct Case {
    const char* what;
    Shape shape;
    double share, hertz, usable;
  };
  // The least share is 2 ms over the cycle: at 100 Hz 2 / 10 = 0.2, so 0.1 becomes 0.2 and 0.9
  // becomes 0.8. At 250 Hz both parts need all of the 4 ms, which leaves 0.5. For Pattern the time
  // is a pair's, an eighth of the cycle: at 20 Hz 6.25 ms, so 2 / 6.25 = 0.32; at 40 Hz 3.125 ms,
  // too short for two steps of 2 ms.
  const Case cases[] = {
      {"slow, low", Shape::kSine, 0.1, 1.0, 0.1},
      {"slow, high", Shape::kSquare, 0.9, 1.0, 0.9},
      {"below the range", Shape::kTriangle, 0.02, 1.0, 0.1},
      {"above the range", Shape::kRampUp, 0.97, 1.0, 0.9},
      {"not a number", Shape::kSquare, std::nan(""), 1.0, 0.5},
      {"100 Hz, low: 2 ms of 10", Shape::kSquare, 0.1, 100.0, 0.2},
      {"100 Hz, high", Shape::kRampDown, 0.9, 100.0, 0.8},
      {"100 Hz, within", Shape::kSine, 0.3, 100.0, 0.3},
      {"250 Hz: no room", Shape::kSquare, 0.1, 250.0, 0.5},
      {"1 kHz", Shape::kSine, 0.9, 1000.0, 0.5},
      {"Pattern at 20 Hz: steps of 2 ms", Shape::kPattern, 0.1, 20.0, 0.32},
      {"Pattern at 20 Hz, swung", Shape::kPattern, 0.667, 20.0, 0.667},
      {"Pattern at 40 Hz: no room", Shape::kPattern, 0.6, 40.0, 0.5},
      {"Random", Shape::kRandom, 0.2, 1.0, 0.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_NEAR(usableSymmetry(c.shape, c.share, c.hertz), c.usable, 1e-12);
  }
  // Heard: Square at 10 % and 100 Hz is loud for 2 ms (96 samples at
  // 48 kHz) of each 10 ms cycle, and its edges take 1 ms, half of it.
  Lfo lfo = makeLfo(Shape::kSquare, 0.1, 0.0, 100.0);
  EXPECT_NEAR(lfo.usedSymmetry(0), 0.2, 1e-12);
  EXPECT_NEAR(lfo.edge(), 0.1, 1e-12);
  // Exactly one cycle at 100 Hz, so the loud samples counted are those of one loud part, split
  // around phase 0.
  const std::vector<double> gains = gainsOf(lfo, 480);
  const auto loud = std::count_if(gains.begin(), gains.end(),
                                  [](double g) { return g > 0.5; });
  EXPECT_NEAR(loud, 96, 1);
}

TEST(Symmetry, ARateThatNarrowsTheSymmetryIsLed) {
  // Sine at 10 %, 20 Hz, then 200 Hz, where it narrows to 40 %: the gain
  // goes on from where it was.
  Lfo lfo = makeLfo(Shape::kSine, 0.1, 0.0, 20.0);
  // Set before the rate changes, since the lead that change starts takes its length from it.
  lfo.setRampSamples(480);
  // The last of these gains is just past the middle, about 0.49. The same phase at 40 % would give
  // about 0.96, so a jump to the new curve would miss the tolerance of 0.05 below by far.
  const double heard = gainsOf(lfo, 130).back();
  lfo.setIncrement(200.0 / 48000);
  EXPECT_NEAR(lfo.usedSymmetry(0), 0.4, 1e-12);
  EXPECT_EQ(lfo.leadLeft(), 480);
  EXPECT_NEAR(gainsOf(lfo, 1)[0], heard, 0.05);
}

TEST(Symmetry, EdgesKeepTheirTimeWithinTheShorterPart) {
  struct Case {
    const char* what;
    Shape shape;
    double smoothing, hertz, symmetry, width;
  };
  // Pattern's widths are measured against a step, not half a cycle: an even step is 1 / 16 =
  // 0.0625, so smoothing 0.5 gives 0.03125. Swung to 0.75, the shorter step is 0.25 / 8 = 0.03125
  // and half of it 0.015625. Random takes half a cycle whatever its symmetry.
  const Case cases[] = {
      {"as before at 50 %", Shape::kSquare, 0.5, 4.0, 0.5, 0.25},
      {"1 ms", Shape::kSquare, 0.0, 4.0, 0.25, 0.004},
      {"smoothing of the shorter part", Shape::kRampUp, 0.5, 4.0, 0.25,
       0.125},
      {"at most the shorter part", Shape::kSquare, 1.0, 4.0, 0.8, 0.2},
      {"Random as before", Shape::kRandom, 1.0, 4.0, 0.2, 0.5},
      {"a step: 1 ms", Shape::kPattern, 0.0, 4.0, 0.5, 0.004},
      {"half a step", Shape::kPattern, 0.5, 4.0, 0.5, 0.03125},
      {"half the shorter, swung step", Shape::kPattern, 0.5, 4.0, 0.75,
       0.015625},
      {"a whole step", Shape::kPattern, 1.0, 4.0, 0.5, 0.0625},
      {"a step too short for 1 ms", Shape::kPattern, 0.0, 30.0, 0.5, 0.03},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_NEAR(edgeWidth(c.shape, c.smoothing, c.hertz, c.symmetry), c.width,
                1e-12);
  }
}

// The gains of both channels, at most `cut` at a time.
template <typename Sample>
std::vector<std::vector<double>> bothGains(Lfo& lfo, int samples,
                                           const std::vector<int>& cuts,
                                           double depth) {
  // Kept in double even when Sample is float, so that both forms are compared with the exact curve
  // without rounding it first.
  std::vector<std::vector<double>> out(2, std::vector<double>(samples));
  Sample left[Lfo::kCell], right[Lfo::kCell];
  Sample* const arrays[2] = {left, right};
  for (int at = 0, call = 0; at < samples; ++call) {
    // A call may not go past the cell's room, so a cut of 512 can come out shorter. The sizes in
    // `cuts` must be above 0 or the loop would not advance.
    const int count = std::min({cuts[call % cuts.size()], lfo.cellRoom(),
                                samples - at});
    const int written =
        lfo.channelGains(count, depth, nullptr, Lfo::Motion{}, arrays);
    for (int k = 0; k < count; ++k) {
      out[0][at + k] = left[k];
      // When channelGains reports one channel written, `right` holds nothing new and the left
      // gains stand for both.
      out[1][at + k] = written == 2 ? right[k] : left[k];
    }
    at += count;
  }
  return out;
}

// Holds the cases an edge can meet: neighbours at the same level (0.5 and 0.5, 0 and 0, 1 and 1),
// where no edge is made, and a last step of 0.6 before a first of 1, whose edge runs across the
// cycle's end.
const double kSteps[kStepCount] = {1,   0, 0.5, 0.5, 0.25, 1, 0, 0,
                                   0.8, 1, 0,   0.3, 1,    1, 0, 0.6};

TEST(Symmetry, ShapesAndPatternAreOnTheirCurvesOnBothChannelsHoweverCut) {
  // 5 Hz at 48 kHz, Offset 30 degrees and Spread 100 degrees.
  constexpr int kSamples = 30000;
  const double increment = 5.0 / 48000, offset = 1.0 / 12, spread = 5.0 / 18;
  struct Case {
    Shape shape;
    double symmetry, smoothing;
  };
  const Case cases[] = {
      {Shape::kSine, 0.3, 0},        {Shape::kTriangle, 0.75, 0},
      {Shape::kSquare, 0.25, 0.4},   {Shape::kRampUp, 0.7, 0.4},
      {Shape::kRampDown, 0.2, 0},    {Shape::kPattern, 0.5, 0},
      {Shape::kPattern, 0.667, 0.5}, {Shape::kPattern, 0.3, 1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << nameOf(c.shape) << ", symmetry "
                                    << c.symmetry << ", smoothing "
                                    << c.smoothing);
    const double w = edgeWidth(c.shape, c.smoothing, 5.0, c.symmetry);
    // The symmetry goes in as it is, without usableSymmetry: at 5 Hz none of these shares is
    // narrowed. Pattern's least there is 2 ms of a 25 ms pair, 0.08.
    const Contour contour{c.symmetry, kSteps};
    std::vector<std::vector<double>> first;
    for (const std::vector<int>& cuts :
         {std::vector<int>{512}, std::vector<int>{1, 7, 100, 333, 64}}) {
      auto make = [&] {
        Lfo lfo = makeLfo(c.shape, c.symmetry, c.smoothing, 5.0);
        for (int i = 0; i < kStepCount; ++i) {
          lfo.setStepLevel(i, kSteps[i], 0.0, false);
        }
        lfo.setOffset(offset, 0.0, false);
        lfo.setSpread(spread, 0.0, false);
        return lfo;
      };
      Lfo wideLfo = make();
      const auto wide = bothGains<double>(wideLfo, kSamples, cuts, 0.8);
      Lfo narrowLfo = make();
      const auto narrow = bothGains<float>(narrowLfo, kSamples, cuts, 0.8);
      for (int n = 0; n < kSamples; ++n) {
        for (int ch = 0; ch < 2; ++ch) {
          const double phase = n * increment + offset + (ch ? spread : 0);
          // The two zeros are Random's levels, which the shapes in this table do not read.
          const double exact = shapeGain(c.shape, phase - std::floor(phase),
                                         0.8, w, 0, 0, contour);
          ASSERT_NEAR(wide[ch][n], exact, 1e-10) << "channel " << ch << " at "
                                                 << n;
          ASSERT_NEAR(narrow[ch][n], exact, 1e-6) << "channel " << ch
                                                  << " at " << n;
        }
      }
      if (first.empty()) {
        first = wide;
      } else {
        // Exact, not near: the gains may not depend on how the host divides its blocks, not even
        // in the last bit.
        EXPECT_EQ(wide, first) << "cut otherwise, it sounds otherwise";
      }
    }
  }
}

TEST(Symmetry, ShapesAndPatternStayOnTheirCurvesForTenMinutes) {
  // Ten minutes at 48 kHz, checked every 997th sample and over the last
  // thousand, against the phase worked out in long double.
  constexpr std::int64_t kSamples = 48000LL * 600;
  struct Case {
    Shape shape;
    double symmetry, smoothing, hertz;
  };
  const Case cases[] = {
      {Shape::kSine, 0.3, 0, 3.7},
      {Shape::kSquare, 0.7, 0.3, 7.3},
      {Shape::kPattern, 0.6, 0.2, 1.9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(nameOf(c.shape));
    Lfo lfo = makeLfo(c.shape, c.symmetry, c.smoothing, c.hertz);
    for (int i = 0; i < kStepCount; ++i) {
      lfo.setStepLevel(i, kSteps[i], 0.0, false);
    }
    const double increment = c.hertz / 48000;
    const double w = edgeWidth(c.shape, c.smoothing, c.hertz, c.symmetry);
    const Contour contour{c.symmetry, kSteps};
    double gains[Lfo::kCell];
    // Neither Offset nor Spread is set here, so the channels share one curve and may be written to
    // one array.
    double* const arrays[2] = {gains, gains};
    double worst = 0;
    for (std::int64_t at = 0; at < kSamples;) {
      // Takes whole cells, so the last stretch may run past kSamples; those samples are checked as
      // well.
      const int count = lfo.cellRoom();
      lfo.channelGains(count, 1.0, static_cast<const double*>(nullptr),
                       Lfo::Motion{}, arrays);
      for (int k = 0; k < count; ++k) {
        const std::int64_t n = at + k;
        if (n % 997 != 0 && n < kSamples - 1000) continue;
        // After 600 s the phase is thousands of cycles (7.3 Hz makes 4380), and taking off the
        // whole ones costs digits. The increment is the very double the oscillator was given, so
        // what is measured is the drift of its phase, not the rounding of the rate.
        const long double phase = static_cast<long double>(n) * increment;
        const double p = static_cast<double>(phase - std::floor(phase));
        worst = std::max(worst, std::fabs(gains[k] - shapeGain(c.shape, p, 1.0,
                                                               w, 0, 0,
                                                               contour)));
      }
      at += count;
    }
    EXPECT_LT(worst, 1e-9);
  }
}

TEST(Symmetry, ChangesOfSymmetryStepsAndPatternAreLedWithoutAClick) {
  // 3 Hz at 48 kHz, a tenth of a cycle in (the Pattern's second step): each
  // change starts from the gain heard just before, moves no faster than the
  // curves themselves and the ramp, and reaches the new curve after the
  // ramp.
  struct Setting {
    Shape shape;
    double symmetry;
    // Has an effect in the Pattern cases only.
    double step1;  // the second step's level
  };
  struct Case {
    const char* what;
    Setting before, after;
  };
  // Each pair differs clearly at phase 0.1. For the swing, an even pair has its second step from
  // 0.0625, so the gain is 0; at 0.85 that step starts at 0.85 / 8 = 0.10625, so the first still
  // plays and the new curve is at 1.
  const Case cases[] = {
      {"symmetry of the sine", {Shape::kSine, 0.5, 0}, {Shape::kSine, 0.2, 0}},
      {"symmetry of the square",
       {Shape::kSquare, 0.75, 0},
       {Shape::kSquare, 0.15, 0}},
      {"symmetry of the ramp",
       {Shape::kRampUp, 0.5, 0},
       {Shape::kRampUp, 0.9, 0}},
      {"a step's level", {Shape::kPattern, 0.5, 0}, {Shape::kPattern, 0.5, 0.7}},
      {"swing", {Shape::kPattern, 0.5, 0}, {Shape::kPattern, 0.85, 0}},
      {"to the pattern", {Shape::kSine, 0.5, 0}, {Shape::kPattern, 0.5, 0}},
      {"from the pattern", {Shape::kPattern, 0.5, 0}, {Shape::kSquare, 0.5, 0}},
  };
  constexpr int kRamp = 480;
  constexpr int kSamples = 3000;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto make = [](const Setting& s) {
      Lfo lfo = makeLfo(s.shape, s.symmetry, 0.0, 3.0);
      lfo.setRampSamples(kRamp);
      lfo.setStepLevel(1, s.step1, 0.0, false);
      // 1600 of the 16000 samples in a cycle. The same skip puts the oscillators before and after
      // the change at the same phase, so their gains can be compared sample by sample.
      lfo.skip(1600, nullptr);
      return lfo;
    };
    auto apply = [](Lfo& lfo, const Setting& s) {
      lfo.setShape(s.shape, 1.0, true);
      lfo.setSymmetry(s.symmetry, 1.0, true);
      lfo.setStepLevel(1, s.step1, 1.0, true);
    };
    Lfo lfo = make(c.before);
    // Taken before the change, and read in place of `lfo`, which must stay at the sample where the
    // change happens.
    Lfo copy = lfo;
    const double heard = gainsOf(copy, 1)[0];
    apply(lfo, c.after);
    // However many of the three settings changed, one lead of full length is under way; they do
    // not add up.
    EXPECT_EQ(lfo.leadLeft(), kRamp);
    const std::vector<double> led = gainsOf(lfo, kSamples);
    Lfo old = make(c.before);
    const std::vector<double> was = gainsOf(old, kSamples);
    Lfo fresh = make(c.after);
    const std::vector<double> curve = gainsOf(fresh, kSamples);
    EXPECT_NEAR(led[0], heard, 0.01);
    // Makes sure the case tests something: were the old and the new curve close here, a missing
    // lead would go unnoticed.
    EXPECT_GT(std::fabs(led[0] - curve[0]), 0.05);
    double steepest = 0, largest = 0;
    for (int n = 1; n < kSamples; ++n) {
      steepest = std::max({steepest, std::fabs(was[n] - was[n - 1]),
                           std::fabs(curve[n] - curve[n - 1])});
      largest = std::max(largest, std::fabs(led[n] - led[n - 1]));
    }
    // The gains span at most 1, so a lead spread over the ramp adds no more than 1 / 480 a sample
    // to the steepest move of either curve. A jump would be far above that.
    EXPECT_LE(largest, steepest + 1.0 / kRamp + 1e-12);
    for (int n = kRamp; n < kSamples; ++n) {
      ASSERT_NEAR(led[n], curve[n], 1e-9) << n;
    }
  }
}

}  // namespace
}  // namespace quorvel
