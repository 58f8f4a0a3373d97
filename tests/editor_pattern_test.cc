// The wave display with Symmetry and the Pattern's steps: Square's loud share
// following Symmetry, the steps drawn as bars at their levels with the
// playing one brighter, a step the host changes redrawn within one refresh,
// and the bars edited through the component handler by a drag across them
// (one gesture a bar) and a double-click.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "editor_fixture.h"

namespace {

constexpr vst3::ParamID kDepth = 1;
constexpr vst3::ParamID kShape = 6;
constexpr vst3::ParamID kSmoothing = 7;
constexpr vst3::ParamID kCycle = 11;
constexpr vst3::ParamID kSymmetry = 12;
constexpr vst3::ParamID kFirstStep = 13;
constexpr int kSteps = 16;
constexpr double kSquare = 2.0 / 6;
constexpr double kPattern = 1.0;

int red(std::uint32_t p) { return p >> 16 & 255; }
int green(std::uint32_t p) { return p >> 8 & 255; }
int blue(std::uint32_t p) { return p & 255; }

// A bar's fill: the displays' green, dimmed; the playing bar's is brighter.
bool isBar(std::uint32_t p) {
  return green(p) >= 60 && green(p) >= red(p) + 30 && green(p) > blue(p);
}
bool isPlayingBar(std::uint32_t p) { return isBar(p) && green(p) >= 110; }
// The left channel's curve: the accent's orange.
bool isCurve(std::uint32_t p) {
  return red(p) > blue(p) + 60 && green(p) < red(p);
}

class PatternTest : public OpenEditorTest {
 protected:
  void SetUp() override {
    OpenEditorTest::SetUp();
    if (HasFatalFailure()) return;
    const UiView wave = uiViewWith("custom-view-name", "WaveDisplay");
    ASSERT_GT(wave.width, 0);
    // The curves' box as the panel insets it in the display: 6 units each
    // side, and 12 more at the right for the channels' marks.
    left_ = wave.x + 6;
    top_ = wave.y + 6;
    width_ = wave.width - 24;
    height_ = wave.height - 12;
  }

  int xOf(double phase) const {
    return static_cast<int>(std::floor(left_ + phase * width_));
  }
  int yOf(double level) const {
    return static_cast<int>(std::lround(top_ + (1 - level) * height_));
  }
  // The middle of step `step`'s bar, straight and without Offset.
  int middleOf(int step) const { return xOf((step + 0.5) / kSteps); }

  // The top row of the bar in step `step`'s middle column, or -1 for none.
  int barTop(const Image& shown, int step) const {
    int top = -1;
    for (int y = top_ + height_ - 1; y > top_ + 2; --y) {
      if (isBar(shown.at(middleOf(step), y))) top = y;
    }
    return top;
  }

  // Whether a bar's top row `top` is a full bar's, under the curve at the
  // top of the box.
  bool full(int top) const { return top >= top_ && top <= top_ + 4; }

  int left_ = 0, top_ = 0, width_ = 0, height_ = 0;
};

TEST_F(PatternTest, BarsAreDrawnEditedAndFollowTheHost) {
  // Symmetry shapes the curve: Square's loud share, the columns where its
  // curve is at full gain.
  struct Share {
    double percent;
  };
  for (const Share& s : {Share{25}, Share{75}, Share{50}}) {
    SCOPED_TRACE(testing::Message() << "Square at Symmetry " << s.percent);
    set({{kShape, kSquare},
         {kDepth, 1.0},
         {kSmoothing, 0.0},
         {kSymmetry, (s.percent - 10) / 80},
         {kCycle, 0.0}});
    const Image shown = window_.capture();
    int loud = 0, columns = 0;
    for (int x = left_ + 3; x < left_ + width_ - 3; ++x) {
      double weight = 0, sum = 0;
      for (int y = top_ - 3; y < top_ + height_ + 3; ++y) {
        const bool ink = isCurve(shown.at(x, y));
        weight += ink;
        sum += ink * y;
      }
      if (weight == 0) continue;
      ++columns;
      loud += sum / weight < top_ + height_ / 2;
    }
    ASSERT_GT(columns, width_ / 2);
    EXPECT_NEAR(static_cast<double>(loud) / columns, s.percent / 100, 0.03);
    // No bars but for Pattern.
    int bars = 0;
    for (int y = top_; y < top_ + height_; ++y) {
      for (int x = left_; x < left_ + width_; ++x)
        bars += isBar(shown.at(x, y));
    }
    EXPECT_EQ(bars, 0);
  }

  // The steps' levels as the host sets them, drawn as bars; Depth 0 lays
  // the curve flat along the top, clear of them. The sound in step 10.
  const double levels[kSteps] = {1.0,  0.0,  0.5, 0.25, 0.75, 0.1, 0.9, 0.0,
                                 0.33, 0.66, 1.0, 0.05, 0.5,  0.0, 0.2, 0.6};
  std::vector<std::pair<vst3::ParamID, double>> values = {
      {kShape, kPattern}, {kDepth, 0.0}, {kCycle, 9.5 / kSteps}};
  for (int i = 0; i < kSteps; ++i)
    values.push_back({kFirstStep + i, levels[i]});
  set(values);
  {
    const Image shown = window_.capture();
    for (int step = 0; step < kSteps; ++step) {
      SCOPED_TRACE(testing::Message() << "step " << step + 1);
      const int top = barTop(shown, step);
      if (levels[step] == 0.0) {
        EXPECT_EQ(top, -1) << "a bar for a step that is off";
      } else if (levels[step] == 1.0) {
        EXPECT_TRUE(full(top));
      } else {
        EXPECT_NEAR(top, top_ + (1 - levels[step]) * height_, 1.5);
      }
      if (top < 0) continue;
      EXPECT_EQ(isPlayingBar(shown.at(middleOf(step), top_ + height_ - 2)),
                step == 9)
          << "the playing step's bar brighter, and only it";
    }
  }

  // A step the host changes: its bar drawn again within one refresh, and
  // nothing else of the display.
  window_.markChild(left_, top_, width_, height_, 0xFF00FF);
  ASSERT_EQ(controller_->setParamNormalized(kFirstStep + 3, 1.0),
            vst3::kResultOk);
  runLoop_.pump(40);  // one refresh, and a little
  {
    const Image shown = window_.captureWhen(
        [&](const Image& look) { return barTop(look, 3) == top_ + 3; });
    EXPECT_TRUE(full(barTop(shown, 3))) << "step 4 not drawn full";
    for (int step = 0; step < kSteps; ++step) {
      if (step == 3) continue;
      EXPECT_EQ(shown.at(middleOf(step), top_ + height_ / 2) & 0xFFFFFF,
                0xFF00FFu)
          << "step " << step + 1 << " drawn again";
    }
  }
  set({});

  // A drag across steps 3, 4 and 5, each set to the pointer's height: one
  // gesture a step, each value whole percent.
  std::vector<EditRecorder::Edit>& edits = edits_.edits();
  runLoop_.pump(500);  // past a double-click's time
  edits.clear();
  const std::pair<int, double> path[] = {{2, 0.8}, {3, 0.5}, {4, 0.25}};
  window_.movePointer(middleOf(path[0].first), yOf(path[0].second));
  window_.pressButton(1);
  runLoop_.pump(30);
  for (const auto& [step, level] : path) {
    window_.movePointer(middleOf(step), yOf(level));
    runLoop_.pump(30);
  }
  window_.releaseButton(1);
  runLoop_.pump(80);
  std::vector<std::pair<int, double>> gestures;  // step, its last value
  bool open = false;
  for (const EditRecorder::Edit& e : edits) {
    ASSERT_GE(e.id, kFirstStep);
    ASSERT_LT(e.id, kFirstStep + kSteps);
    const int step = static_cast<int>(e.id - kFirstStep);
    if (e.kind == 'b') {
      EXPECT_FALSE(open) << "a gesture inside another";
      gestures.push_back({step, -1});
      open = true;
    } else {
      ASSERT_TRUE(open) << "an edit outside a gesture";
      EXPECT_EQ(gestures.back().first, step);
      if (e.kind == 'p') {
        gestures.back().second = e.value;
        EXPECT_NEAR(e.value * 100, std::round(e.value * 100), 1e-9);
      }
      open = e.kind != 'e';
    }
  }
  EXPECT_FALSE(open);
  ASSERT_EQ(gestures.size(), 3u);
  {
    const Image shown = window_.capture();
    for (int i = 0; i < 3; ++i) {
      SCOPED_TRACE(testing::Message() << "dragged step " << path[i].first + 1);
      EXPECT_EQ(gestures[i].first, path[i].first);
      EXPECT_NEAR(gestures[i].second, path[i].second, 1e-9);
      EXPECT_NEAR(controller_->getParamNormalized(kFirstStep + path[i].first),
                  path[i].second, 1e-9);
      EXPECT_NEAR(barTop(shown, path[i].first),
                  top_ + (1 - path[i].second) * height_, 1.5);
    }
  }

  // A double-click on step 8, which is off, sets it full; another, off.
  for (const double expected : {1.0, 0.0}) {
    SCOPED_TRACE(testing::Message() << "double-click to " << expected);
    runLoop_.pump(500);
    edits.clear();
    window_.movePointer(middleOf(7), yOf(0.4));
    for (int click = 0; click < 2; ++click) {
      window_.pressButton(1);
      window_.releaseButton(1);
      runLoop_.pump(30);
    }
    runLoop_.pump(80);
    ASSERT_EQ(edits.size(), 6u) << "a click, then the double-click";
    EXPECT_EQ(edits[1].kind, 'p');
    EXPECT_NEAR(edits[1].value, 0.4, 1e-9);
    EXPECT_EQ(edits[4].kind, 'p');
    EXPECT_EQ(edits[4].value, expected);
    for (const EditRecorder::Edit& e : edits) EXPECT_EQ(e.id, kFirstStep + 7);
    EXPECT_EQ(controller_->getParamNormalized(kFirstStep + 7), expected);
    const int top = barTop(window_.capture(), 7);
    if (expected == 0.0) {
      EXPECT_EQ(top, -1);
    } else {
      EXPECT_TRUE(full(top));
    }
  }
}

}  // namespace
