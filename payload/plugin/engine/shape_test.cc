// The shapes' maths without a host: each shape's level against its formula,
// the edges' widths, Random's levels, the loops that fill the shapes' gains
// in both forms, and the oscillator's gains per channel against the exact
// curve, however its stretches are cut.
#include "plugin/engine/shape.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <set>
#include <vector>

#include "plugin/engine/gain_kernels.h"
#include "plugin/engine/lfo.h"

namespace quorvel {
namespace {

constexpr double kPi = 3.141592653589793;

const char* nameOf(Shape shape) {
  static const char* const names[] = {"Sine",      "Triangle", "Square",
                                      "Ramp Up",   "Ramp Down", "Random",
                                      "Pattern"};
  return names[static_cast<int>(shape)];
}

const Shape kShapes[] = {Shape::kSine,   Shape::kTriangle, Shape::kSquare,
                         Shape::kRampUp, Shape::kRampDown, Shape::kRandom};

// Each shape's level as the README writes it, worked out here on its own:
// phase p in 0..1, edge width w, Random's levels a (this cycle) and b (the
// next).
double formula(Shape shape, double p, double w, double a, double b) {
  const auto rise = [](double t) { return (1 - std::cos(kPi * t)) / 2; };
  switch (shape) {
    case Shape::kSine:
      return (1 + std::cos(2 * kPi * p)) / 2;
    case Shape::kTriangle:
      return std::fabs(1 - 2 * p);
    case Shape::kSquare:
      if (p < 0.25 - w / 2) return 1;
      if (p < 0.25 + w / 2) return 1 - rise((p - 0.25 + w / 2) / w);
      if (p < 0.75 - w / 2) return 0;
      if (p < 0.75 + w / 2) return rise((p - 0.75 + w / 2) / w);
      return 1;
    case Shape::kRampUp:
      return p < 1 - w ? p / (1 - w) : 1 - rise((p - 1 + w) / w);
    case Shape::kRampDown:
      return p < 1 - w ? 1 - p / (1 - w) : rise((p - 1 + w) / w);
    case Shape::kRandom:
      return p < 1 - w ? a : a + (b - a) * rise((p - 1 + w) / w);
    case Shape::kPattern:
      break;  // pattern_test.cc
  }
  return -1;
}

TEST(Shape, EachShapeFollowsItsFormula) {
  const double widths[] = {1e-4, 0.004, 0.1, 0.25, 0.5};
  for (Shape shape : kShapes) {
    for (double w : widths) {
      SCOPED_TRACE(testing::Message() << nameOf(shape) << ", edge " << w);
      for (int i = 0; i <= 20000; ++i) {
        const double p = i / 20000.0;
        ASSERT_NEAR(shapeLevel(shape, p, w, 0.3, 0.8),
                    formula(shape, p < 1 ? p : 0, w, 0.3, 0.8), 1e-12)
            << "at " << p;
        ASSERT_NEAR(shapeGain(shape, p, 0.6, w, 0.3, 0.8),
                    1 - 0.6 * (1 - formula(shape, p < 1 ? p : 0, w, 0.3, 0.8)),
                    1e-12)
            << "at " << p;
      }
      // A phase of whole cycles more or less is the same phase.
      EXPECT_NEAR(shapeLevel(shape, 3.3, w, 0.3, 0.8),
                  shapeLevel(shape, 0.3, w, 0.3, 0.8), 1e-12);
      EXPECT_NEAR(shapeLevel(shape, -0.7, w, 0.3, 0.8),
                  shapeLevel(shape, 0.3, w, 0.3, 0.8), 1e-12);
    }
  }
}

TEST(Shape, EveryShapeButRandomReachesFullAndQuietestInEveryCycle) {
  // Where each shape is full (level 1) and quietest (0), at any edge width.
  struct Case {
    Shape shape;
    double full, quietest;  // as phases, functions of the edge width w
    bool fullAtEdgeEnd;     // Ramp Up: full where its return starts
  };
  for (double w : {0.0005, 0.01, 0.2, 0.5}) {
    const Case cases[] = {
        {Shape::kSine, 0.0, 0.5, false},
        {Shape::kTriangle, 0.0, 0.5, false},
        {Shape::kSquare, 0.0, 0.5, false},
        {Shape::kRampUp, 1 - w, 0.0, true},
        {Shape::kRampDown, 0.0, 1 - w, true},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << nameOf(c.shape) << ", edge " << w);
      EXPECT_NEAR(shapeLevel(c.shape, c.full, w, 0, 0), 1.0, 1e-12);
      EXPECT_NEAR(shapeLevel(c.shape, c.quietest, w, 0, 0), 0.0, 1e-12);
      double low = 1, high = 0;
      for (int i = 0; i < 10000; ++i) {
        const double level = shapeLevel(c.shape, i / 10000.0, w, 0, 0);
        low = std::min(low, level);
        high = std::max(high, level);
      }
      EXPECT_GE(low, -1e-15);
      EXPECT_LE(high, 1 + 1e-15);
    }
  }
  // Random lies between its two levels, and holds this cycle's until its
  // last edge.
  for (int i = 0; i < 1000; ++i) {
    const double level = shapeLevel(Shape::kRandom, i / 1000.0, 0.3, 0.2, 0.9);
    EXPECT_GE(level, 0.2 - 1e-15);
    EXPECT_LE(level, 0.9 + 1e-15);
    if (i < 700) {
      EXPECT_EQ(level, 0.2) << i;
    }
  }
}

TEST(Shape, SquareAtTheWidestEdgesIsTheSine) {
  for (int i = 0; i <= 1000; ++i) {
    const double p = i / 1000.0;
    EXPECT_NEAR(shapeLevel(Shape::kSquare, p, kWidestEdge, 0, 0),
                shapeLevel(Shape::kSine, p, 0, 0, 0), 1e-15)
        << p;
  }
}

TEST(Shape, EdgesTakeOneMillisecondAtLeastAndHalfACycleAtMost) {
  struct Case {
    double smoothing;
    double hertz;
    double width;  // cycles
  };
  const Case cases[] = {
      {0.0, 4.0, 0.004},     // 1 ms of a 250 ms cycle
      {0.0, 0.1, 0.0001},    // 1 ms of 10 s
      {0.5, 4.0, 0.25},      // half of half a cycle
      {1.0, 4.0, 0.5},       // half a cycle
      {0.005, 4.0, 0.004},   // less than 1 ms: 1 ms
      {0.01, 4.0, 0.005},    // 1.25 ms
      {0.0, 133.3, 0.1333},  // a fast synced cycle: still 1 ms
      {0.0, 600.0, 0.5},     // a cycle too short for 1 ms edges: they fit
      {0.3, 1000.0, 0.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.smoothing << " at " << c.hertz);
    EXPECT_NEAR(edgeWidth(c.smoothing, c.hertz), c.width, 1e-12);
  }
  // Smoothing that is not a number is none; a rate that is not, the widest.
  EXPECT_NEAR(edgeWidth(std::nan(""), 4.0), 0.004, 1e-12);
  EXPECT_EQ(edgeWidth(0.2, std::nan("")), kWidestEdge);
  EXPECT_TRUE(hasEdges(Shape::kSquare));
  EXPECT_TRUE(hasEdges(Shape::kRandom));
  EXPECT_FALSE(hasEdges(Shape::kSine));
  EXPECT_FALSE(hasEdges(Shape::kTriangle));
}

TEST(Shape, RandomLevelsAreFixedSpreadAndTheirOwnForEachCycle) {
  // The same number, the same level, on every machine: these values are the
  // hash's own and must never change, or old bounces would sound new.
  EXPECT_EQ(randomLevel(0), randomLevel(0));
  const std::int64_t numbers[] = {0, 1, 2, -1, 1000000, INT64_MIN, INT64_MAX};
  std::set<double> seen;
  for (std::int64_t n : numbers) {
    const double level = randomLevel(n);
    EXPECT_GE(level, 0.0);
    EXPECT_LT(level, 1.0);
    seen.insert(level);
  }
  EXPECT_EQ(seen.size(), std::size(numbers));
  // Spread evenly: a tenth of them in each tenth.
  int tenths[10] = {};
  double sum = 0;
  for (int n = 0; n < 100000; ++n) {
    const double level = randomLevel(n);
    ++tenths[static_cast<int>(level * 10)];
    sum += level;
  }
  for (int t = 0; t < 10; ++t) EXPECT_NEAR(tenths[t], 10000, 500) << t;
  EXPECT_NEAR(sum / 100000, 0.5, 0.005);
}

TEST(Shape, PiecesCoverTheCycleWithoutAGap) {
  for (Shape shape : kShapes) {
    if (shape == Shape::kSine) continue;
    for (double w : {0.001, 0.3, 0.5}) {
      SCOPED_TRACE(testing::Message() << nameOf(shape) << ", edge " << w);
      Piece pieces[kMostPieces];
      const int count = cyclePieces(shape, w, 0.25, 0.75, pieces);
      ASSERT_GT(count, 0);
      EXPECT_EQ(pieces[0].start, 0.0);
      EXPECT_NEAR(pieces[count - 1].end, 1.0, 1e-15);
      for (int i = 0; i < count; ++i) {
        EXPECT_LE(pieces[i].start, pieces[i].end);
        if (i > 0) {
          EXPECT_NEAR(pieces[i].start, pieces[i - 1].end, 1e-15);
        }
        // Each piece starts where the one before ended: no step.
        if (i > 0 && pieces[i - 1].end > pieces[i - 1].start) {
          EXPECT_NEAR(pieceLevel(pieces[i], pieces[i].start),
                      pieceLevel(pieces[i - 1], pieces[i - 1].end), 1e-12)
              << "piece " << i;
        }
      }
    }
  }
}

// The two forms of the loops, each run on its own.
std::vector<const KernelForm*> forms() {
  std::vector<const KernelForm*> all = {&kPlainKernels};
  if (hasAvx2AndFma()) all.push_back(&kAvx2Kernels);
  return all;
}

TEST(ShapeKernels, EdgesFollowTheRaisedCosine) {
  for (const KernelForm* form : forms()) {
    SCOPED_TRACE(form->name);
    // t from 0 to 1.
    constexpr int kCount = 1000;
    std::vector<double> wide(kCount);
    std::vector<float> narrow(kCount);
    const double t0 = 0.0, dt = 1.0 / (kCount - 1);
    form->fillEdge64(wide.data(), kCount, 0, t0, dt, 0.25, 0.5);
    form->fillEdge32(narrow.data(), kCount, 0, static_cast<float>(t0),
                     static_cast<float>(dt), 0.25f, 0.5f);
    for (int k = 0; k < kCount; ++k) {
      const double exact = 0.25 + 0.5 * riseAt(t0 + k * dt);
      ASSERT_NEAR(wide[k], exact, 1e-11) << k;
      ASSERT_NEAR(narrow[k], exact, 3e-7) << k;
    }
    // Counted from a sample before the first.
    std::vector<double> later(10);
    form->fillEdge64(later.data(), 10, 990, t0, dt, 0.25, 0.5);
    for (int k = 0; k < 10; ++k) EXPECT_EQ(later[k], wide[990 + k]) << k;
  }
}

TEST(ShapeKernels, RunsSinesDepthsAndGainArraysAreWhatTheySay) {
  constexpr int kCount = 77;  // not a whole number of vectors
  std::vector<double> cosTable(kCount), sinTable(kCount), halves(kCount);
  std::vector<float> cos32(kCount), sin32(kCount), halves32(kCount);
  for (int k = 0; k < kCount; ++k) {
    cosTable[k] = std::cos(0.1 * k);
    sinTable[k] = std::sin(0.1 * k);
    halves[k] = 0.5 * k / kCount;
    cos32[k] = static_cast<float>(cosTable[k]);
    sin32[k] = static_cast<float>(sinTable[k]);
    halves32[k] = static_cast<float>(halves[k]);
  }
  for (const KernelForm* form : forms()) {
    SCOPED_TRACE(form->name);
    std::vector<double> wide(kCount);
    std::vector<float> narrow(kCount);
    form->fillRun64(wide.data(), kCount, 5, 0.5, 0.01);
    form->fillRun32(narrow.data(), kCount, 5, 0.5f, 0.01f);
    for (int k = 0; k < kCount; ++k) {
      EXPECT_DOUBLE_EQ(wide[k], 0.5 + (5 + k) * 0.01) << k;
      EXPECT_NEAR(narrow[k], 0.5 + (5 + k) * 0.01, 1e-6) << k;
    }
    form->fillSine64(wide.data(), kCount, cosTable.data(), sinTable.data(),
                     0.5, 0.3, -0.2);
    form->fillSine32(narrow.data(), kCount, cos32.data(), sin32.data(), 0.5f,
                     0.3f, -0.2f);
    for (int k = 0; k < kCount; ++k) {
      const double exact = 0.5 + 0.3 * cosTable[k] - 0.2 * sinTable[k];
      EXPECT_NEAR(wide[k], exact, 1e-15) << k;
      EXPECT_NEAR(narrow[k], exact, 1e-6) << k;
    }
    std::vector<double> levels = wide;
    std::vector<float> levels32 = narrow;
    form->applyDepths64(levels.data(), halves.data(), kCount);
    form->applyDepths32(levels32.data(), halves32.data(), kCount);
    for (int k = 0; k < kCount; ++k) {
      const double exact = 1 - 2 * halves[k] * (1 - wide[k]);
      EXPECT_NEAR(levels[k], exact, 1e-15) << k;
      EXPECT_NEAR(levels32[k], exact, 1e-6) << k;
    }
    // Two channels, each by its own gains, in place and not; the peak of
    // what was written.
    std::vector<double> left(kCount), right(kCount), gainsRight(kCount);
    for (int k = 0; k < kCount; ++k) {
      left[k] = std::sin(0.3 * k);
      right[k] = -0.5;
      gainsRight[k] = 1.0 - k / 100.0;
    }
    std::vector<double> toLeft(kCount), toRight = right;
    const double* gains[2] = {levels.data(), gainsRight.data()};
    const double* in[2] = {left.data(), toRight.data()};
    double* out[2] = {toLeft.data(), toRight.data()};
    const double peak = form->applyGains64(gains, 2, in, out, kCount);
    double top = 0;
    for (int k = 0; k < kCount; ++k) {
      EXPECT_EQ(toLeft[k], left[k] * levels[k]) << k;
      EXPECT_EQ(toRight[k], right[k] * gainsRight[k]) << k;
      top = std::max({top, std::fabs(toLeft[k]), std::fabs(toRight[k])});
    }
    EXPECT_EQ(peak, top);
    // One channel.
    std::vector<float> mono(kCount, 2.0f), monoOut(kCount);
    const float* monoGains[1] = {levels32.data()};
    const float* monoIn[1] = {mono.data()};
    float* monoTo[1] = {monoOut.data()};
    const double monoPeak = form->applyGains32(monoGains, 1, monoIn, monoTo,
                                               kCount);
    float monoTop = 0;
    for (int k = 0; k < kCount; ++k) {
      EXPECT_EQ(monoOut[k], 2.0f * levels32[k]) << k;
      monoTop = std::max(monoTop, std::fabs(monoOut[k]));
    }
    EXPECT_EQ(monoPeak, monoTop);
  }
}

TEST(ShapeKernels, TheCurveWithSpreadTurnsTheRightChannelOnItsOwnCosine) {
  constexpr int kCount = 100;
  std::vector<double> cosTable(kCount), sinTable(kCount), halves(kCount);
  for (int k = 0; k < kCount; ++k) {
    cosTable[k] = std::cos(0.05 * k);
    sinTable[k] = std::sin(0.05 * k);
    halves[k] = 0.1 + 0.003 * k;
  }
  const double cellAngle = 0.7, spreadAngle = 2.0;
  for (const KernelForm* form : forms()) {
    for (bool moving : {false, true}) {
      SCOPED_TRACE(testing::Message() << form->name
                                      << (moving ? ", moving" : ", steady"));
      Lfo::Curve<double> curve{};
      curve.halfDepth = 0.4;
      curve.halfDepths = moving ? halves.data() : nullptr;
      curve.cellCos = std::cos(cellAngle);
      curve.cellSin = std::sin(cellAngle);
      curve.cosTable = cosTable.data();
      curve.sinTable = sinTable.data();
      curve.spread = true;
      curve.rightCos = std::cos(cellAngle + spreadAngle);
      curve.rightSin = std::sin(cellAngle + spreadAngle);
      std::vector<double> ones(kCount, 1.0), left(kCount), right(kCount);
      const double* in[2] = {ones.data(), ones.data()};
      double* out[2] = {left.data(), right.data()};
      form->applyCurve64(curve, 2, in, out, kCount);
      for (int k = 0; k < kCount; ++k) {
        const double h = moving ? halves[k] : 0.4;
        const double angle = cellAngle + 0.05 * k;
        EXPECT_NEAR(left[k], 1 + h * (std::cos(angle) - 1), 1e-14) << k;
        EXPECT_NEAR(right[k], 1 + h * (std::cos(angle + spreadAngle) - 1),
                    1e-14)
            << k;
      }
    }
  }
}

// The oscillator's gains over `samples` samples, in stretches of the sizes
// `cuts` gives in turn (each no more than the cell's room), both channels.
template <typename Sample>
std::vector<std::vector<Sample>> lfoGains(Lfo& lfo, int samples,
                                          const std::vector<int>& cuts,
                                          double depth) {
  std::vector<std::vector<Sample>> out(2, std::vector<Sample>(samples));
  Sample left[Lfo::kCell], right[Lfo::kCell];
  Sample* const arrays[2] = {left, right};
  for (int at = 0, i = 0; at < samples; ++i) {
    int count = std::min({cuts[i % cuts.size()], lfo.cellRoom(), samples - at});
    const Lfo::Motion still;
    const int written = lfo.channelGains(count, depth, nullptr, still, arrays);
    for (int k = 0; k < count; ++k) {
      out[0][at + k] = left[k];
      out[1][at + k] = written == 2 ? right[k] : left[k];
    }
    at += count;
  }
  return out;
}

TEST(ShapeLfo, EachShapeIsOnItsCurveOnBothChannelsHoweverItIsCut) {
  // 5 Hz at 48 kHz, Offset 30 degrees and Spread 100: the phases of sample n
  // are 5n / 48000 + 1/12 (left) and that + 5/18 (right).
  constexpr int kSamples = 30000;
  const double increment = 5.0 / 48000, offset = 1.0 / 12, spread = 5.0 / 18;
  for (Shape shape : kShapes) {
    for (double smoothing : {0.0, 0.4}) {
      SCOPED_TRACE(testing::Message() << nameOf(shape) << ", smoothing "
                                      << smoothing);
      const double w = edgeWidth(smoothing, 5.0);
      std::vector<std::vector<double>> first;
      for (const std::vector<int>& cuts :
           {std::vector<int>{512}, std::vector<int>{1, 7, 100, 333, 64}}) {
        Lfo lfo;
        lfo.setSampleRate(48000);
        lfo.setShape(shape, 0.0, false);
        lfo.setSmoothing(smoothing, 0.0, false);
        lfo.setOffset(offset, 0.0, false);
        lfo.setSpread(spread, 0.0, false);
        lfo.setIncrement(increment);
        const auto wide = lfoGains<double>(lfo, kSamples, cuts, 0.8);
        Lfo narrowLfo;
        narrowLfo.setSampleRate(48000);
        narrowLfo.setShape(shape, 0.0, false);
        narrowLfo.setSmoothing(smoothing, 0.0, false);
        narrowLfo.setOffset(offset, 0.0, false);
        narrowLfo.setSpread(spread, 0.0, false);
        narrowLfo.setIncrement(increment);
        const auto narrow = lfoGains<float>(narrowLfo, kSamples, cuts, 0.8);
        for (int n = 0; n < kSamples; ++n) {
          for (int c = 0; c < 2; ++c) {
            const double phase = 5.0 * n / 48000 + offset + (c ? spread : 0);
            const double whole = std::floor(phase);
            const auto cycle = static_cast<std::int64_t>(whole);
            const double exact =
                1 - 0.8 * (1 - formula(shape, phase - whole, w,
                                       randomLevel(cycle),
                                       randomLevel(cycle + 1)));
            ASSERT_NEAR(wide[c][n], exact, 1e-10)
                << "channel " << c << " at " << n;
            ASSERT_NEAR(narrow[c][n], exact, 1e-6)
                << "channel " << c << " at " << n;
          }
        }
        if (first.empty()) {
          first = wide;
        } else {
          EXPECT_EQ(wide, first) << "cut otherwise, it sounds otherwise";
        }
      }
    }
  }
}

TEST(ShapeLfo, CyclesAreCountedFromTheStartAndFromWhereThePhaseMoves) {
  Lfo lfo;
  lfo.setSampleRate(1000);
  lfo.setIncrement(0.01);
  EXPECT_EQ(lfo.cycle(0), 0);
  lfo.skip(250, nullptr);
  EXPECT_EQ(lfo.cycle(0), 2);
  EXPECT_NEAR(lfo.channelPhase(0), 0.5, 1e-12);
  lfo.setOffset(0.75, 0.0, false);
  lfo.setSpread(0.5, 0.0, false);
  EXPECT_EQ(lfo.cycle(0), 3);
  EXPECT_NEAR(lfo.channelPhase(0), 0.25, 1e-12);
  EXPECT_EQ(lfo.cycle(1), 3);
  EXPECT_NEAR(lfo.channelPhase(1), 0.75, 1e-12);
  lfo.moveTo(1234.5, 0.0, false);
  EXPECT_EQ(lfo.cycle(0), 1235);
  EXPECT_EQ(lfo.cycle(1), 1235);
  EXPECT_NEAR(lfo.channelPhase(1), 0.75, 1e-12);
  lfo.moveTo(-2.5, 0.0, false);
  EXPECT_EQ(lfo.cycle(0), -2);
  // A position too far out for a count of cycles still makes one.
  lfo.moveTo(1e300, 0.0, false);
  EXPECT_GE(lfo.channelPhase(0), 0.0);
  EXPECT_LT(lfo.channelPhase(0), 1.0);
  // While the rate moves, too.
  lfo.reset();
  std::vector<double> increments(300, 0.02);
  Lfo::Motion motion;
  motion.increments = increments.data();
  lfo.skip(300, motion);
  EXPECT_EQ(lfo.cycle(0), 6);
  lfo.setOffset(0.0, 0.0, false);
  EXPECT_NEAR(lfo.channelPhase(0), 0.0, 1e-12);
}

// What the oscillator is set to.
struct Setting {
  Shape shape;
  double smoothing, offset, spread;
};

void apply(Lfo& lfo, const Setting& s, double depth, bool smooth) {
  lfo.setShape(s.shape, depth, smooth);
  lfo.setSmoothing(s.smoothing, depth, smooth);
  lfo.setOffset(s.offset, depth, smooth);
  lfo.setSpread(s.spread, depth, smooth);
}

TEST(ShapeLfo, AChangeOfShapeOrPhaseIsLedToTheNewCurvePerChannel) {
  // A tenth of a cycle in, each jump starts from the gain heard just before,
  // and reaches the new curve after the ramp; a change to one channel's
  // curve leads that one only.
  struct Case {
    const char* what;
    Setting before, after;
    bool left, right;  // which channels are led
  };
  const Setting sine{Shape::kSine, 0, 0, 0};
  const Case cases[] = {
      {"shape", sine, {Shape::kSquare, 0, 0, 0}, true, true},
      {"offset", sine, {Shape::kSine, 0, 0.3, 0}, true, true},
      {"spread", sine, {Shape::kSine, 0, 0, 0.5}, false, true},
      {"smoothing of a ramp",
       {Shape::kRampUp, 0, 0, 0},
       {Shape::kRampUp, 1, 0, 0},
       true,
       true},
      {"all at once", sine, {Shape::kRampDown, 0.5, 0.4, 0.25}, true, true},
  };
  constexpr int kRamp = 481;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto make = [](const Setting& s) {
      Lfo lfo;
      lfo.setSampleRate(48000);
      lfo.setRampSamples(kRamp);
      lfo.setIncrement(3.0 / 48000);
      apply(lfo, s, 0.0, false);
      lfo.skip(1600, nullptr);
      return lfo;
    };
    Lfo lfo = make(c.before);
    Lfo copy = lfo;
    const auto heard = lfoGains<double>(copy, 1, {1}, 1.0);
    apply(lfo, c.after, 1.0, true);
    EXPECT_EQ(lfo.leadLeft(), kRamp);
    const auto led = lfoGains<double>(lfo, 2000, {512}, 1.0);
    Lfo fresh = make(c.after);
    const auto curve = lfoGains<double>(fresh, 2000, {512}, 1.0);
    const bool leads[2] = {c.left, c.right};
    for (int ch = 0; ch < 2; ++ch) {
      SCOPED_TRACE(testing::Message() << "channel " << ch);
      if (leads[ch]) {
        EXPECT_LT(std::fabs(led[ch][0] - heard[ch][0]), 0.01);
        EXPECT_GT(std::fabs(led[ch][0] - curve[ch][0]), 0.05);
      } else {
        EXPECT_NEAR(led[ch][0], curve[ch][0], 1e-9);
      }
      double largest = 0;
      for (int n = 1; n < 2000; ++n) {
        largest = std::max(largest, std::fabs(led[ch][n] - led[ch][n - 1]));
      }
      EXPECT_LT(largest, 1.0 / kRamp + 2 * kPi * 3 / 48000);
      for (int n = kRamp; n < 2000; ++n) {
        ASSERT_NEAR(led[ch][n], curve[ch][n], 1e-9) << n;
      }
    }
  }
}

}  // namespace
}  // namespace quorvel
