// The Pattern shape without a host: each step's level, its edges timed by
// Smoothing as Square's are, the swing Symmetry gives it, the step the dot
// shows, and its pieces against the level the panel draws.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "plugin/engine/lfo.h"
#include "plugin/engine/shape.h"

namespace quorvel {
namespace {

// 1 Hz at 48 kHz: 48000 samples a cycle, 3000 a step.
constexpr int kCycle = 48000;

const double kSteps[kStepCount] = {1,   0, 0.5, 0.5, 0.25, 1, 0, 0,
                                   0.8, 1, 0,   0.3, 1,    1, 0, 0.6};

Lfo makePattern(double symmetry, double smoothing, const double* steps) {
  Lfo lfo;
  lfo.setSampleRate(48000);
  lfo.setIncrement(1.0 / kCycle);
  lfo.setShape(Shape::kPattern, 0.0, false);
  lfo.setSymmetry(symmetry, 0.0, false);
  lfo.setSmoothing(smoothing, 0.0, false);
  for (int i = 0; i < kStepCount; ++i) {
    lfo.setStepLevel(i, steps[i], 0.0, false);
  }
  return lfo;
}

std::vector<double> gainsOf(Lfo& lfo, int count, double depth) {
  std::vector<double> out(count);
  lfo.gains(count, depth, nullptr, nullptr, out.data());
  return out;
}

// Where step `step` starts, in cycles, at symmetry `s`.
double startOf(int step, double s) { return (step / 2 + (step % 2) * s) / 8; }

TEST(Pattern, EachStepPlaysItsLevelAndTheDotShowsIt) {
  for (double s : {0.5, 0.667}) {
    SCOPED_TRACE(testing::Message() << "symmetry " << s);
    Lfo lfo = makePattern(s, 0.0, kSteps);
    const std::vector<double> gains = gainsOf(lfo, 2 * kCycle, 0.6);
    for (int i = 0; i < kStepCount; ++i) {
      const double end = i + 1 == kStepCount ? 1.0 : startOf(i + 1, s);
      const double mid = (startOf(i, s) + end) / 2;
      const int n = kCycle + static_cast<int>(mid * kCycle);
      EXPECT_NEAR(gains[n], 1 - 0.6 * (1 - kSteps[i]), 1e-12) << "step " << i;
      EXPECT_EQ(patternStep(mid, s), i);
      Lfo at = makePattern(s, 0.0, kSteps);
      at.skip(n, nullptr);
      EXPECT_EQ(at.playingStep(), i);
    }
  }
  // Locked to the song: moved anywhere, the pattern plays what that place
  // plays.
  Lfo lfo = makePattern(0.6, 0.3, kSteps);
  lfo.moveTo(1234.567, 0.0, false);
  const Contour contour{0.6, kSteps};
  const double w = edgeWidth(Shape::kPattern, 0.3, 1.0, 0.6);
  const std::vector<double> gains = gainsOf(lfo, 2000, 1.0);
  for (int n = 0; n < 2000; ++n) {
    const double phase = 0.567 + n / static_cast<double>(kCycle);
    ASSERT_NEAR(gains[n], shapeGain(Shape::kPattern, phase, 1.0, w, 0, 0,
                                    contour),
                1e-9);
  }
}

TEST(Pattern, EdgesAreTimedBySmoothingAsSquaresAre) {
  // The default pattern, full, off, full...: each edge is a raised cosine
  // centred where its step starts, as wide as Smoothing makes it; the one
  // into the first step is centred on the cycle's start.
  struct Case {
    double smoothing, symmetry;
    double width;  // samples
  };
  const Case cases[] = {
      {0.0, 0.5, 48},       // 1 ms
      {0.5, 0.5, 1500},     // half a step
      {1.0, 0.5, 3000},     // a whole step
      {0.4, 0.667, 799.2},  // 0.4 of the shorter, swung step: 0.333 / 8
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "smoothing " << c.smoothing
                                    << ", symmetry " << c.symmetry);
    Lfo lfo = makePattern(c.symmetry, c.smoothing, kDefaultSteps);
    EXPECT_NEAR(lfo.edge() * kCycle, c.width, 1e-6);
    const std::vector<double> gains = gainsOf(lfo, 3 * kCycle, 1.0);
    // The edges into Step 2, 3 and 16, and into the next cycle's Step 1.
    for (int step : {1, 2, 15, 16}) {
      const double boundary =
          kCycle + (step == 16 ? 1.0 : startOf(step, c.symmetry)) * kCycle;
      const bool falls = step % 2 == 1;
      for (double t : {0.0, 0.1, 0.25, 0.5, 0.75, 0.9, 1.0}) {
        const double at = boundary + (t - 0.5) * lfo.edge() * kCycle;
        const int n = static_cast<int>(std::ceil(at));
        const double into = (n - (boundary - 0.5 * lfo.edge() * kCycle)) /
                            (lfo.edge() * kCycle);
        const double rise = riseAt(into);
        EXPECT_NEAR(gains[n], falls ? 1 - rise : rise, 1e-9)
            << "edge into Step " << step % kStepCount + 1 << " at " << into;
      }
      // Held outside the edge, but where the edges fill whole steps.
      if (c.smoothing == 1.0) continue;
      const int before = static_cast<int>(boundary - lfo.edge() * kCycle / 2);
      const int after = static_cast<int>(boundary + lfo.edge() * kCycle / 2);
      EXPECT_EQ(gains[before - 2], falls ? 1.0 : 0.0);
      EXPECT_EQ(gains[after + 2], falls ? 0.0 : 1.0);
    }
  }
  // Equal neighbours have no edge between them: steps 3 and 4 hold 0.5.
  Lfo lfo = makePattern(0.5, 1.0, kSteps);
  const std::vector<double> gains = gainsOf(lfo, kCycle, 1.0);
  const int boundary = static_cast<int>(startOf(3, 0.5) * kCycle);
  for (int n = boundary - 1400; n < boundary + 1400; ++n) {
    ASSERT_EQ(gains[n], 0.5) << n;
  }
}

TEST(Pattern, SymmetrySwingsTheEvenSteps) {
  // At smoothing 0 each edge crosses the middle where its step starts:
  // Step 2, 4 and 16 at Symmetry of their pair, 1/2 straight, 2/3 a triplet
  // swing; the odd steps stay on the eighths.
  struct Case {
    double symmetry;
    int step;         // 0 for Step 1
    double boundary;  // cycles
  };
  const Case cases[] = {
      {0.5, 1, 0.0625},           {0.5, 3, 0.1875},
      {0.5, 15, 0.9375},          {0.667, 1, 0.667 / 8},
      {0.667, 3, 1.667 / 8},      {0.667, 15, 7.667 / 8},
      {0.667, 2, 0.25},           {0.667, 14, 0.875},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "symmetry " << c.symmetry << ", Step "
                                    << c.step + 1);
    Lfo lfo = makePattern(c.symmetry, 0.0, kDefaultSteps);
    const std::vector<double> gains = gainsOf(lfo, kCycle, 1.0);
    const int around = static_cast<int>(c.boundary * kCycle);
    int crossing = -1;
    for (int n = around - 100; n < around + 100; ++n) {
      if ((gains[n] > 0.5) != (gains[n + 1] > 0.5)) crossing = n + 1;
    }
    EXPECT_NEAR(crossing, c.boundary * kCycle, 1.0);
  }
}

TEST(Pattern, PiecesMakeTheCycleTheLevelThePanelDraws) {
  const double alternate[kStepCount] = {0.1, 0.9, 0.2, 0.8, 0.3, 0.7, 0.4, 0.6,
                                        0.5, 1.0, 0.0, 1.0, 0.0, 0.7, 0.2, 0.9};
  const double flat[kStepCount] = {0.4, 0.4, 0.4, 0.4, 0.4, 0.4, 0.4, 0.4,
                                   0.4, 0.4, 0.4, 0.4, 0.4, 0.4, 0.4, 0.4};
  const double* const patterns[] = {kDefaultSteps, kSteps, alternate, flat};
  for (const double* steps : patterns) {
    for (double s : {0.1, 0.5, 0.667, 0.9}) {
      for (double smoothing : {0.0, 0.3, 1.0}) {
        const double w = edgeWidth(Shape::kPattern, smoothing, 2.0, s);
        const Contour contour{s, steps};
        SCOPED_TRACE(testing::Message() << "pattern " << steps[0] << ", "
                                        << steps[1] << "..., symmetry " << s
                                        << ", edge " << w);
        Piece pieces[kMostPieces];
        const int count =
            cyclePieces(Shape::kPattern, w, 0, 0, pieces, contour);
        ASSERT_LE(count, kMostPieces);
        EXPECT_EQ(pieces[0].start, 0.0);
        EXPECT_EQ(pieces[count - 1].end, 1.0);
        // An edge (or an edge's half) for each change of level, none
        // between equal levels.
        int changes = 0, edges = 0;
        for (int i = 0; i < kStepCount; ++i) {
          if (steps[i] != steps[(i + 1) % kStepCount]) ++changes;
        }
        if (steps[0] != steps[kStepCount - 1]) ++changes;  // two halves
        for (int i = 0; i < count; ++i) {
          if (pieces[i].width > 0) ++edges;
          EXPECT_LE(pieces[i].start, pieces[i].end + 1e-15);
          if (i > 0) {
            EXPECT_NEAR(pieces[i].start, pieces[i - 1].end, 1e-15);
            EXPECT_NEAR(pieceLevel(pieces[i], pieces[i].start),
                        pieceLevel(pieces[i - 1], pieces[i - 1].end), 1e-12)
                << "piece " << i;
          }
        }
        EXPECT_EQ(edges, changes);
        // Round the cycle: the level at its end is the level at its start.
        EXPECT_NEAR(pieceLevel(pieces[count - 1], 1.0),
                    pieceLevel(pieces[0], 0.0), 1e-12);
        // The level, worked out from the playing step alone, is the
        // pieces'.
        int i = 0;
        for (int k = 0; k < 20000; ++k) {
          const double p = k / 20000.0;
          while (i + 1 < count && p >= pieces[i].end) ++i;
          ASSERT_NEAR(shapeLevel(Shape::kPattern, p, w, 0, 0, contour),
                      pieceLevel(pieces[i], p), 1e-15)
              << "at " << p;
        }
      }
    }
  }
}

}  // namespace
}  // namespace quorvel
