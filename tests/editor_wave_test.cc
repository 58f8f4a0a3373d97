// The wave display: its curve following Shape, Depth and Smoothing, the right
// channel's curve beside the left's with Spread, and the dot that shows where
// in the cycle the sound is, of which only the small area it leaves and the
// one it reaches are drawn again.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "editor_fixture.h"

namespace {

constexpr vst3::ParamID kDepth = 1;
constexpr vst3::ParamID kShape = 6;
constexpr vst3::ParamID kSmoothing = 7;
constexpr vst3::ParamID kSpread = 8;
constexpr vst3::ParamID kOffset = 9;
constexpr vst3::ParamID kCycle = 11;

int red(std::uint32_t p) { return p >> 16 & 255; }
int green(std::uint32_t p) { return p >> 8 & 255; }
int blue(std::uint32_t p) { return p & 255; }

// How much a pixel is of the left channel's curve (the accent's orange) or
// the right's (a light blue), 0 to 255: none for the display's dark glass
// and its faint lines.
int leftInk(std::uint32_t p) {
  return red(p) > blue(p) + 60 && green(p) < red(p) ? red(p) - blue(p) : 0;
}
int rightInk(std::uint32_t p) {
  return blue(p) > red(p) + 60 && green(p) < blue(p) ? blue(p) - red(p) : 0;
}

// A curve as drawn: for each column of the window, the centre of its ink
// (the weighted mean row), or -1 where the column has none.
std::vector<double> curveRows(const Image& shown, const UiView& wave,
                              int (*ink)(std::uint32_t)) {
  std::vector<double> rows(shown.width, -1.0);
  for (int x = wave.x; x < wave.x + wave.width; ++x) {
    double weight = 0, sum = 0;
    for (int y = wave.y; y < wave.y + wave.height; ++y) {
      const int w = ink(shown.at(x, y));
      weight += w;
      sum += w * (y + 0.5);
    }
    if (weight > 0) rows[x] = sum / weight;
  }
  return rows;
}

// Where the curves' box lies in the window, found from the curves drawn:
// the columns of phase 0 and 1, and the rows of full gain and silence.
struct Box {
  double left, right, top, bottom;
  double xOf(double phase) const { return left + phase * (right - left); }
  double yOf(double gain) const { return top + (1 - gain) * (bottom - top); }
  double phaseOf(int column) const {
    return (column + 0.5 - left) / (right - left);
  }
};

class WaveTest : public OpenEditorTest {
 protected:
  void SetUp() override {
    OpenEditorTest::SetUp();
    if (HasFatalFailure()) return;
    wave_ = uiViewWith("custom-view-name", "WaveDisplay");
    ASSERT_GT(wave_.width, 0);
  }

  // The curves' box, from a flat curve at full gain (Depth 0) and a sine
  // at full depth, whose quietest point is half way; the dot put where it
  // is out of the way, at three quarters of the cycle.
  Box findBox() {
    set({{kShape, 0.0},
         {kDepth, 0.0},
         {kSmoothing, 0.0},
         {kSpread, 0.0},
         {kOffset, 0.0},
         {kCycle, 0.75}});
    const std::vector<double> flat =
        curveRows(window_.capture(), wave_, leftInk);
    Box box{};
    int first = -1, last = -1;
    std::vector<double> tops;
    for (int x = 0; x < static_cast<int>(flat.size()); ++x) {
      if (flat[x] < 0) continue;
      if (first < 0) first = x;
      last = x;
      tops.push_back(flat[x]);
    }
    EXPECT_GT(last - first, wave_.width / 2) << "no flat curve drawn";
    std::sort(tops.begin(), tops.end());
    box.top = tops.empty() ? 0 : tops[tops.size() / 2];
    // The round ends of the line reach a unit beyond phase 0 and 1.
    box.left = first + 1;
    box.right = last;
    set({{kDepth, 1.0}});
    const std::vector<double> sine =
        curveRows(window_.capture(), wave_, leftInk);
    const int middle = static_cast<int>(box.xOf(0.5));
    box.bottom = sine[middle];
    EXPECT_GT(box.bottom - box.top, wave_.height / 2) << "no sine drawn";
    return box;
  }

  UiView wave_;
};

TEST_F(WaveTest, CurveFollowsShapeDepthAndSmoothing) {
  const Box box = findBox();
  struct Case {
    const char* name;
    double shape;  // normalized
    double depth;
    double smoothing;
    // The gain expected at phase p, and phases where it is not checked
    // (a steep edge, where a column's ink spans many rows).
    double (*gain)(double p);
    double steepFrom, steepTo, steepFrom2, steepTo2;
  };
  const Case cases[] = {
      {"Sine, Depth 100 %", 0.0, 1.0, 0.0,
       [](double p) { return 1 - (1 - std::cos(2 * M_PI * p)) / 2; }, 0, 0, 0,
       0},
      {"Sine, Depth 50 %: half as deep", 0.0, 0.5, 0.0,
       [](double p) { return 1 - 0.5 * (1 - std::cos(2 * M_PI * p)) / 2; }, 0,
       0, 0, 0},
      {"Square: flat at full gain and at silence", 2.0 / 6, 1.0, 0.0,
       [](double p) { return std::cos(2 * M_PI * p) > 0 ? 1.0 : 0.0; }, 0.22,
       0.28, 0.72, 0.78},
      {"Square at Depth 50 %", 2.0 / 6, 0.5, 0.0,
       [](double p) { return std::cos(2 * M_PI * p) > 0 ? 1.0 : 0.5; }, 0.22,
       0.28, 0.72, 0.78},
      {"Square smoothed 100 %: the sine", 2.0 / 6, 1.0, 1.0,
       [](double p) { return 1 - (1 - std::cos(2 * M_PI * p)) / 2; }, 0, 0, 0,
       0},
      {"Triangle", 1.0 / 6, 1.0, 0.0,
       [](double p) { return std::fabs(1 - 2 * p); }, 0, 0, 0, 0},
      {"Ramp Up: from silence to full, then back", 3.0 / 6, 1.0, 0.0,
       [](double p) { return p; }, 0.97, 1.01, 0, 0},
      {"Ramp Down: from full to silence", 4.0 / 6, 1.0, 0.0,
       [](double p) { return 1 - p; }, 0.97, 1.01, -0.01, 0.03},
      // Random's levels depend on the cycle's number in the song, which the
      // panel cannot know: it shows a level held (0.8), then the edge to the
      // next (0.3).
      {"Random: a level held through the cycle", 5.0 / 6, 1.0, 0.0,
       [](double) { return 0.8; }, 0.97, 1.01, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    set({{kShape, c.shape}, {kDepth, c.depth}, {kSmoothing, c.smoothing}});
    const std::vector<double> rows =
        curveRows(window_.capture(), wave_, leftInk);
    int checked = 0;
    double worst = 0;
    for (int x = static_cast<int>(box.left) + 2; x < box.right - 2; ++x) {
      const double p = box.phaseOf(x);
      if ((p > c.steepFrom && p < c.steepTo) ||
          (p > c.steepFrom2 && p < c.steepTo2)) {
        continue;
      }
      // The dot, at three quarters of the cycle.
      if (std::fabs(x - box.xOf(0.75)) < 8) continue;
      ASSERT_GE(rows[x], 0) << "no curve in column " << x;
      const double error = std::fabs(rows[x] - box.yOf(c.gain(p)));
      // Where the curve is steep, its ink in a column spans more rows.
      const double slope =
          std::fabs(box.yOf(c.gain(p + 0.004)) - box.yOf(c.gain(p - 0.004))) /
          (0.008 * (box.right - box.left));
      EXPECT_LE(error, 1.5 + slope) << "column " << x << ", phase " << p;
      worst = std::max(worst, error);
      ++checked;
    }
    EXPECT_GT(checked, (box.right - box.left) / 2);
    // No right channel's curve without Spread.
    const std::vector<double> right =
        curveRows(window_.capture(), wave_, rightInk);
    EXPECT_TRUE(std::all_of(right.begin(), right.end(), [](double r) {
      return r < 0;
    })) << "a right channel's curve drawn without Spread";
  }
}

TEST_F(WaveTest, SpreadDrawsTheRightChannelsCurveAheadOfTheLeft) {
  const Box box = findBox();
  struct Case {
    const char* name;
    double spread;      // normalized: 0 to 180 degrees
    double offset;      // normalized: 0 to 360 degrees
    double rightAhead;  // cycles
    double leftAhead;
  };
  const Case cases[] = {
      {"Spread 180 degrees", 1.0, 0.0, 0.5, 0.0},
      {"Spread 90 degrees", 0.5, 0.0, 0.25, 0.0},
      {"Spread 90 degrees, Offset 90 degrees", 0.5, 0.25, 0.5, 0.25},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    set({{kShape, 0.0},
         {kDepth, 1.0},
         {kSpread, c.spread},
         {kOffset, c.offset},
         {kCycle, 0.75 + c.offset}});
    const Image shown = window_.capture();
    const std::vector<double> left = curveRows(shown, wave_, leftInk);
    const std::vector<double> right = curveRows(shown, wave_, rightInk);
    int checked = 0;
    for (int x = static_cast<int>(box.left) + 2; x < box.right - 2; ++x) {
      const double p = box.phaseOf(x);
      if (std::fabs(x - box.xOf(0.75)) < 8) continue;  // the dots
      const auto level = [&](double ahead) {
        return 1 - (1 - std::cos(2 * M_PI * (p + ahead))) / 2;
      };
      const double slope =
          2 * M_PI * (box.bottom - box.top) / 2 / (box.right - box.left);
      // Where the curves cross, each hides the other in part.
      if (std::fabs(level(c.rightAhead) - level(c.leftAhead)) < 0.15) continue;
      ASSERT_GE(left[x], 0) << "column " << x;
      ASSERT_GE(right[x], 0) << "column " << x;
      EXPECT_NEAR(left[x], box.yOf(level(c.leftAhead)), 1.5 + slope)
          << "left, column " << x;
      EXPECT_NEAR(right[x], box.yOf(level(c.rightAhead)), 1.5 + slope)
          << "right, column " << x;
      ++checked;
    }
    EXPECT_GT(checked, (box.right - box.left) / 3);
    // L and R marked beside the curves, each in its curve's colour.
    int leftMark = 0, rightMark = 0;
    for (int y = wave_.y; y < wave_.y + wave_.height; ++y) {
      for (int x = static_cast<int>(box.right) + 3; x < wave_.x + wave_.width;
           ++x) {
        leftMark += leftInk(shown.at(x, y)) > 0;
        rightMark += rightInk(shown.at(x, y)) > 0;
      }
    }
    EXPECT_GT(leftMark, 5);
    EXPECT_GT(rightMark, 5);
  }
  // Back to one curve, and no marks, when Spread is 0 again.
  set({{kSpread, 0.0}, {kOffset, 0.0}});
  const Image shown = window_.capture();
  int rightInked = 0;
  for (int y = wave_.y; y < wave_.y + wave_.height; ++y) {
    for (int x = wave_.x; x < wave_.x + wave_.width; ++x) {
      rightInked += rightInk(shown.at(x, y)) > 0;
    }
  }
  EXPECT_EQ(rightInked, 0);
}

TEST_F(WaveTest, DotMovesWithTheCyclesPositionAndOnlyItsAreaIsDrawn) {
  const Box box = findBox();
  // Square at full depth: flat at full gain from phase 0 to a quarter and at
  // silence from a quarter to three quarters, where the dots are put.
  set({{kShape, 2.0 / 6}, {kDepth, 1.0}, {kCycle, 0.1}});
  const auto square = [](double phase) {
    return std::cos(2 * M_PI * phase) > 0 ? 1.0 : 0.0;
  };
  // The dot is the curve's colour a few rows off the flat curve, where
  // only the dot reaches.
  const auto dotAt = [&](const Image& shown, double phase, double gain) {
    const int x = static_cast<int>(box.xOf(phase));
    const int y = static_cast<int>(box.yOf(gain));
    return leftInk(shown.at(x, gain > 0.5 ? y + 3 : y - 3)) > 0;
  };
  const Image first = window_.capture();
  EXPECT_TRUE(dotAt(first, 0.1, 1.0)) << "no dot at a tenth of the cycle";
  EXPECT_FALSE(dotAt(first, 0.4, 0.0)) << "a dot where the sound is not";

  struct Step {
    const char* name;
    double offset;    // Offset, normalized (0 to 360 degrees)
    double position;  // the Cycle position the host is told
    double phase;     // where in the displayed cycle the dot goes
  };
  const Step steps[] = {
      {"on to 0.4 of the cycle", 0.0, 0.4, 0.4},
      {"on to 0.6", 0.0, 0.6, 0.6},
      // The position includes Offset; the display's phase does not, and
      // its curve is a quarter cycle on: at 0.6, full gain.
      {"0.65 with Offset at 90 degrees: 0.4 of the cycle", 0.25, 0.65, 0.4},
  };
  double from = 0.1;
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    // The dot where it was, on the curve as Offset now shifts it.
    set({{kOffset, s.offset}, {kCycle, from + s.offset}});
    const double fromGain = square(from + s.offset);
    const double gain = square(s.phase + s.offset);
    ASSERT_TRUE(dotAt(window_.capture(), from, fromGain));
    // A marker over the whole display: whatever is drawn again paints
    // over it.
    window_.markChild(wave_.x, wave_.y, wave_.width, wave_.height, 0xFF00FF);
    ASSERT_EQ(controller_->setParamNormalized(kCycle, s.position),
              vst3::kResultOk);
    runLoop_.pump(40);  // one refresh, and a little
    const Image shown = window_.captureWhen(
        [&](const Image& look) { return dotAt(look, s.phase, gain); });
    EXPECT_TRUE(dotAt(shown, s.phase, gain)) << "the dot did not arrive";
    // Where it was, drawn again without it.
    const int oldX = static_cast<int>(box.xOf(from));
    const int oldY = static_cast<int>(box.yOf(fromGain));
    EXPECT_NE(shown.at(oldX, oldY) & 0xFFFFFF, 0xFF00FFu);
    EXPECT_FALSE(dotAt(shown, from, fromGain)) << "the dot stayed behind";
    // Drawn again: only the dot's small area where it was and where it is.
    int drawn = 0, outside = 0;
    for (int y = wave_.y; y < wave_.y + wave_.height; ++y) {
      for (int x = wave_.x; x < wave_.x + wave_.width; ++x) {
        if ((shown.at(x, y) & 0xFFFFFF) == 0xFF00FF) continue;
        ++drawn;
        const auto near = [&](double phase, double g) {
          return std::fabs(x + 0.5 - box.xOf(phase)) <= 9 &&
                 std::fabs(y + 0.5 - box.yOf(g)) <= 9;
        };
        outside += !near(from, fromGain) && !near(s.phase, gain);
      }
    }
    EXPECT_EQ(outside, 0) << "drew more than the dot's area";
    // Two small squares at most, not the display (tens of thousands of
    // pixels).
    EXPECT_LE(drawn, 2 * 19 * 19);
    from = s.phase;
  }
}

}  // namespace
