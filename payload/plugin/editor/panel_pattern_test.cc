// The Pattern's steps as bars on the wave display, as plain code: where the
// bars are (swung by Symmetry, moved by Offset), drawn at their levels,
// edited by a click, a drag (one gesture a bar) and a double-click, and
// following the host; and the Symmetry knob.
#include <cairo/cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "plugin/editor/panel_test_fixture.h"

namespace quorvel {
namespace {

using layout::kViews;
using layout::View;
using layout::ViewKind;

constexpr double kPattern = 1.0;  // Shape's last entry
constexpr double kSine = 0.0;

// Finds the wave display by its kind and by the Cycle parameter it follows; the first test asserts
// that the index is not negative before it reads the view.
int waveIndex() { return viewOf(ViewKind::kWave, kCycleId); }

// In panel units, before scaling; xAt and yAt multiply by the scale, so the same box serves both
// scales.
Panel::Box box() { return Panel::waveBox(kViews[waveIndex()]); }

// Symmetry's normalized value for `percent` (10 to 90).
double symmetry(double percent) { return (percent - 10) / 80; }

// Device pixels of the point at `phase` and `level` of the display's box.
int xAt(double phase, int scale) {
  return static_cast<int>(
      std::lround((box().left + phase * box().width) * scale));
}
int yAt(double level, int scale) {
  // Level 1 is the box's top and level 0 its bottom, while y grows downwards, hence 1 - level. A
  // level beyond 0 to 1 gives a row outside the box, which the click cases use.
  return static_cast<int>(
      std::lround((box().top + (1 - level) * box().height) * scale));
}

// The middle of step `step`'s bar, with Symmetry 50 % and no Offset.
double middleOf(int step) { return (step + 0.5) / kStepCount; }

// One panel goes through all the rows, so the last row also checks that the bars go away again
// after Pattern, with Symmetry and Offset left as they were.
TEST(PanelTest, BarsShowOnlyForPatternWhereTheEngineSwingsThem) {
  struct Case {
    const char* name;
    double shape;
    double symmetryPercent;
    double offset;  // normalized
    bool bars;
  };
  // Shape's values here are entry / 6: Sine is 0, Square 2 / 6 and Pattern 6 / 6. An Offset of
  // 0.25 is a quarter of the cycle, 90 degrees.
  const Case cases[] = {
      {"Sine: no bars", kSine, 50, 0, false},
      {"Square: no bars", 2.0 / 6, 66.7, 0, false},
      {"Pattern, straight", kPattern, 50, 0, true},
      {"Pattern swung to a triplet", kPattern, 66.7, 0, true},
      {"Pattern swung at the least", kPattern, 10, 0, true},
      {"Pattern with Offset 90 degrees", kPattern, 35, 0.25, true},
      {"back to Sine", kSine, 35, 0.25, false},
  };
  StandInTarget target;
  Panel panel(kCairo, target);
  const int wave = waveIndex();
  ASSERT_GE(wave, 0);
  const View& v = kViews[wave];
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    target.set(kShapeId, c.shape);
    target.set(kSymmetryId, symmetry(c.symmetryPercent));
    target.set(kOffsetId, c.offset);
    // What is set on the target reaches the panel only at a refresh, so this must come before the
    // checks.
    panel.refresh(0.0);
    ASSERT_EQ(panel.showsBars(), c.bars);
    // The display takes input only with bars.
    EXPECT_EQ(panel.controlAt(v.x + v.width / 2, v.y + v.height / 2),
              c.bars ? wave : -1);
    if (!c.bars) continue;
    // The expected steps are worked out from what usableSymmetry returns, not from the raw
    // percentage, so the row at 10 % is held to the same limit as the engine's function gives.
    const double usable =
        usableSymmetry(Shape::kPattern, c.symmetryPercent / 100, 4.0);
    const int n = panel.wavePoints();
    ASSERT_EQ(panel.bars().points(), n);
    // The points include both ends, so point i stands at i / (n - 1). Offset is added and the
    // whole cycles taken off: 0.8 with Offset 0.25 is 1.05, so 0.05. With no Offset the last point
    // is at 1, which wraps to 0 and is expected in the first step again.
    for (int i = 0; i < n; ++i) {
      double at = static_cast<double>(i) / (n - 1) + c.offset;
      at -= std::floor(at);
      ASSERT_EQ(panel.bars().stepAtPoint(i), patternStep(at, usable))
          << "point " << i;
    }
    // Step 2 (the second of the first pair) starts Symmetry of the way
    // into the pair, within a point.
    if (c.offset == 0) {
      double left = 0, right = 0;
      // Steps count from 0 here, so 1 is the second step.
      ASSERT_TRUE(panel.bars().barSpan(box(), 1, 0, &left, &right));
      const double perPoint = box().width / (n - 1);
      // A pair of steps takes an eighth of the width. At a usable Symmetry of 0.5 the second bar
      // starts at 0.5 / 8, a sixteenth of the width, and at 0.667 at about 0.083; its right end
      // stays at 0.125 whatever the swing.
      EXPECT_NEAR(left, box().left + usable / 8 * box().width, perPoint);
      EXPECT_NEAR(right, box().left + box().width / 8, perPoint);
    }
  }
}

// The panel drawn without pictures into an image at `scale`.
std::vector<std::uint32_t> drawnPanel(Panel& panel) {
  // The panel's width and height already include its scale, so the image holds device pixels.
  cairo_surface_t* surface = cairo_image_surface_create(
      CAIRO_FORMAT_RGB24, panel.width(), panel.height());
  cairo_t* cr = cairo_create(surface);
  // With no pictures loaded, the pixels depend only on what the panel draws itself.
  Pictures none(kCairo);
  panel.draw(cr, none, {0, 0, panel.width(), panel.height()});
  cairo_destroy(cr);
  // cairo asks for a flush before the pixels of a surface are read directly.
  cairo_surface_flush(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  std::vector<std::uint32_t> pixels(panel.width() * panel.height());
  // Copied row by row, because a row in the surface may be longer than its pixels (the stride),
  // while the result is packed at exactly width pixels a row.
  for (int y = 0; y < panel.height(); ++y) {
    std::memcpy(pixels.data() + y * panel.width(), data + y * stride,
                panel.width() * 4);
  }
  // The data belongs to the surface, so it is destroyed only after the copy.
  cairo_surface_destroy(surface);
  return pixels;
}

// Compares the red, green and blue bytes with a colour given in 0 to 1, each allowed to be 2 of
// 255 off for rounding. The top byte, unused in RGB24, is left out.
bool near(std::uint32_t pixel, const layout::Colour& c) {
  const auto close = [](unsigned channel, double want) {
    return std::abs(static_cast<int>(channel & 255) -
                    static_cast<int>(std::lround(want * 255))) <= 2;
  };
  return close(pixel >> 16, c.red) && close(pixel >> 8, c.green) &&
         close(pixel, c.blue);
}

TEST(PanelTest, BarsAreDrawnAtTheirLevelsThePlayingOneBrighter) {
  // Holds steps that are off (0), full ones (1) and levels between, since the three are checked
  // differently below.
  const double levels[kStepCount] = {1.0, 0.0, 0.5,  0.25, 0.75, 0.1,
                                     0.9, 0.0, 0.33, 0.66, 1.0,  0.05,
                                     0.5, 0.0, 0.2,  0.6};
  for (int scale : {1, 2}) {
    SCOPED_TRACE(testing::Message() << "scale " << scale);
    StandInTarget target;
    target.set(kShapeId, kPattern);
    // Depth 0: the curve lies flat along the top, clear of the bars.
    target.set(kDepthId, 0.0);
    for (int i = 0; i < kStepCount; ++i)
      target.set(kFirstStepId + i, levels[i]);
    // The sound in step 10.
    target.set(kCycleId, middleOf(9));
    // Made anew for each scale, after the target has its levels.
    Panel panel(kCairo, target);
    panel.setScale(scale);
    panel.refresh(0.0);
    EXPECT_EQ(panel.playingStep(), 9);
    const std::vector<std::uint32_t> image = drawnPanel(panel);
    const int width = panel.width();
    for (int step = 0; step < kStepCount; ++step) {
      SCOPED_TRACE(testing::Message() << "step " << step + 1);
      // The middle column keeps clear of the bar's sides, so a pixel off at an edge does not
      // matter.
      const int x = xAt(middleOf(step), scale);
      const layout::Colour& colour =
          step == 9 ? PatternBars::kPlayingBarColour : PatternBars::kBarColour;
      // The bar's top, from the bottom up.
      int top = -1;
      // Going up, each match replaces the last, so top ends as the highest row in the bar's
      // colour, or -1 for none. The scan stops 2 units short of the display's top, where the flat
      // curve lies.
      for (int y = yAt(0, scale) - 1; y > yAt(1, scale) + 2 * scale; --y) {
        if (near(image[y * width + x], colour)) top = y;
      }
      if (levels[step] == 0.0) {
        EXPECT_EQ(top, -1) << "a bar for a step that is off";
        continue;
      }
      // A full bar's top is under the curve.
      if (levels[step] == 1.0) {
        // The highest row scanned is 3 pixels under the top at scale 1 and 5 at scale 2, so a full
        // bar has to reach the end of the scan or nearly so.
        EXPECT_LE(top, yAt(1, scale) + 3 * scale);
        continue;
      }
      EXPECT_NEAR(top, yAt(levels[step], scale), 1.0 * scale);
    }
  }
}

// One gesture as the target saw it: the step, its performs' last value,
// and how many performs.
struct Gesture {
  // Counted from 0, as the parameter's distance from kFirstStepId.
  int step;
  double last;
  int performs;
};

// The target's edits as gestures, each begun, performed and ended on one
// step's parameter, one after the other; fails the test otherwise.
std::vector<Gesture> gesturesOf(const std::vector<StandInTarget::Edit>& edits) {
  // Uses EXPECT throughout, since googletest's ASSERT macros need a function that returns void. A
  // failed check therefore goes on to the next line.
  std::vector<Gesture> gestures;
  bool open = false;
  for (const StandInTarget::Edit& e : edits) {
    EXPECT_GE(e.id, kFirstStepId);
    EXPECT_LE(e.id, kLastStepId);
    const int step = e.id - kFirstStepId;
    if (e.kind == 'b') {
      EXPECT_FALSE(open) << "a gesture begun inside another";
      // The -1 stays if no perform follows, so a gesture without an edit cannot pass for a level.
      gestures.push_back({step, -1, 0});
      open = true;
      continue;
    }
    EXPECT_TRUE(open) << "an edit outside a gesture";
    // An edit before any begin has already failed above; without this, back() would be called on
    // an empty vector.
    if (gestures.empty()) continue;
    EXPECT_EQ(gestures.back().step, step) << "an edit of another step";
    if (e.kind == 'p') {
      gestures.back().last = e.value;
      ++gestures.back().performs;
      // Whole percent, as the text shows it.
      EXPECT_NEAR(e.value * 100, std::round(e.value * 100), 1e-9);
    } else {
      // Whatever is neither 'b' nor 'p' counts as the end.
      open = false;
    }
  }
  EXPECT_FALSE(open) << "a gesture left open";
  return gestures;
}

TEST(PanelTest, AClickOrADragAcrossTheBarsIsOneGesturePerBar) {
  struct Point {
    double phase;  // -0.1 and 1.1: off the display's box, left and right
    double level;  // may reach beyond 0 and 1
  };
  struct Case {
    const char* name;
    std::vector<Point> path;  // pressed at the first, released at the last
    std::vector<Gesture> gestures;
  };
  // A bar is 1 / 16 = 0.0625 wide, so moves of 0.01 and 0.02 from its middle stay within it.
  // Levels beyond the box are held to 0 or 1. In the last row the press misses the bars, so moving
  // onto one afterwards still edits nothing.
  const Case cases[] = {
      {"a click sets the level", {{middleOf(3), 0.8}}, {{3, 0.8, 1}}},
      {"a click above the top sets it full",
       {{middleOf(1), 1.07}},
       {{1, 1.0, 1}}},
      {"a click below the bottom, off", {{middleOf(0), -0.05}}, {{0, 0.0, 1}}},
      {"a drag within a bar, one gesture",
       {{middleOf(5) - 0.02, 0.3}, {middleOf(5), 0.4}, {middleOf(5), 0.6}},
       {{5, 0.6, 3}}},
      {"a drag across four bars, one gesture each",
       {{middleOf(2), 0.25},
        {middleOf(3), 0.5},
        {middleOf(3) + 0.01, 0.55},
        {middleOf(4), 0.75},
        {middleOf(5), 1.0}},
       {{2, 0.25, 1}, {3, 0.55, 2}, {4, 0.75, 1}, {5, 1.0, 1}}},
      {"a drag leaving the display ends the bar's gesture, and entering it "
       "again begins one",
       {{middleOf(15), 0.5}, {1.1, 0.5}, {middleOf(15), 0.2}},
       {{15, 0.5, 1}, {15, 0.2, 1}}},
      {"a drag back across the bars",
       {{middleOf(9), 0.1}, {middleOf(8), 0.2}},
       {{9, 0.1, 1}, {8, 0.2, 1}}},
      {"a press beside the bars, nothing",
       {{-0.01, 0.5}, {middleOf(0), 0.5}},
       {}},
  };
  for (int scale : {1, 2}) {
    StandInTarget target;
    target.set(kShapeId, kPattern);
    Panel panel(kCairo, target);
    panel.setScale(scale);
    panel.refresh(0.0);
    std::uint32_t time = 0;
    // The rows share one target and panel; clearing the edits keeps each row's gestures apart.
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << "scale " << scale << ", " << c.name);
      target.edits().clear();
      time += 1000;  // never a double-click
      // Takes the pixel the point lies in, where xAt rounds to the nearest: 10.6 gives 10 here and
      // 11 there.
      const auto x = [&](double phase) {
        return static_cast<int>(
            std::floor((box().left + phase * box().width) * scale));
      };
      panel.press(x(c.path[0].phase), yAt(c.path[0].level, scale),
                  Button::kLeft, false, time);
      for (std::size_t i = 1; i < c.path.size(); ++i) {
        panel.motion(x(c.path[i].phase), yAt(c.path[i].level, scale), false);
      }
      panel.release(Button::kLeft);
      const std::vector<Gesture> gestures = gesturesOf(target.edits());
      ASSERT_EQ(gestures.size(), c.gestures.size());
      for (std::size_t i = 0; i < gestures.size(); ++i) {
        EXPECT_EQ(gestures[i].step, c.gestures[i].step) << i;
        // Can be this strict although the pointer's row is a whole pixel, because performed levels
        // are whole percents.
        EXPECT_NEAR(gestures[i].last, c.gestures[i].last, 1e-12) << i;
        EXPECT_EQ(gestures[i].performs, c.gestures[i].performs) << i;
        // The panel must show what the target holds after the edit, without another refresh.
        EXPECT_EQ(panel.shown(kFirstStepId + gestures[i].step),
                  target.value(kFirstStepId + gestures[i].step));
      }
    }
    // Without bars, a press on the display does nothing.
    target.set(kShapeId, kSine);
    // The panel learns here that the bars are gone; before it, a press would still meet Pattern's
    // bars.
    panel.refresh(0.0);
    target.edits().clear();
    panel.press(xAt(middleOf(3), scale), yAt(0.5, scale), Button::kLeft, false,
                time + 1000);
    panel.motion(xAt(middleOf(4), scale), yAt(0.5, scale), false);
    panel.release(Button::kLeft);
    EXPECT_TRUE(target.edits().empty());
  }
}

TEST(PanelTest, ADoubleClickOnABarTogglesItFullOrOff) {
  struct Case {
    const char* name;
    int step;
    double before;
    int secondStep;       // of the second press
    std::uint32_t apart;  // ms between the presses
    double after;
  };
  // The first press sets 40 % in every row, so the results at 70 % and 100 % show that the
  // double-click goes by the level before the first press: judged by 40 %, they would end full
  // like the row at 30 %.
  const Case cases[] = {
      {"a full step goes off", 0, 1.0, 0, 150, 0.0},
      {"an off step goes full", 1, 0.0, 1, 150, 1.0},
      {"a step at 70 % goes off", 2, 0.7, 2, 150, 0.0},
      {"a step at 30 % goes full", 3, 0.3, 3, 150, 1.0},
      {"presses too far apart are two clicks", 4, 1.0, 4, 900, 0.4},
      {"presses on two bars are two clicks", 5, 0.0, 6, 150, 0.4},
  };
  for (int scale : {1, 2}) {
    StandInTarget target;
    target.set(kShapeId, kPattern);
    Panel panel(kCairo, target);
    panel.setScale(scale);
    std::uint32_t time = 0;
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << "scale " << scale << ", " << c.name);
      target.set(kFirstStepId + c.step, c.before);
      panel.refresh(0.0);
      target.edits().clear();
      // The second press of the 900 ms row comes only 100 ms before the next row's first. They are
      // on different bars and so stay two clicks; keep that in mind when reordering rows.
      time += 1000;
      // Both presses at 40 %, which a click alone would set.
      panel.press(xAt(middleOf(c.step), scale), yAt(0.4, scale), Button::kLeft,
                  false, time);
      panel.release(Button::kLeft);
      panel.press(xAt(middleOf(c.secondStep), scale), yAt(0.4, scale),
                  Button::kLeft, false, time + c.apart);
      panel.release(Button::kLeft);
      const std::vector<Gesture> gestures = gesturesOf(target.edits());
      // A double-click is two whole gestures too: the first click's level, then the toggle.
      ASSERT_EQ(gestures.size(), 2u);
      EXPECT_EQ(gestures[0].step, c.step);
      EXPECT_NEAR(gestures[0].last, 0.4, 1e-12);
      EXPECT_EQ(gestures[1].step, c.secondStep);
      EXPECT_NEAR(gestures[1].last, c.after, 1e-12);
      EXPECT_EQ(panel.shown(kFirstStepId + c.secondStep), c.after);
    }
  }
}

TEST(PanelTest, AStepChangedByTheHostRedrawsItsBarAlone) {
  struct Case {
    const char* name;
    double shape;
    int step;
    double level;
    bool marked;
  };
  // The order matters: the third row sets the level the first one left on the same target, and so
  // expects nothing marked.
  const Case cases[] = {
      {"step 4 to 70 %", kPattern, 3, 0.7, true},
      {"step 16 to 60 %", kPattern, 15, 0.6, true},
      {"step 4 again to the same", kPattern, 3, 0.7, false},
      {"without bars, a step changes nothing drawn", kSine, 5, 0.5, false},
  };
  for (int scale : {1, 2}) {
    StandInTarget target;
    // Depth 0: the curve stays flat whatever the steps.
    Panel panel(kCairo, target);
    panel.setScale(scale);
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << "scale " << scale << ", " << c.name);
      target.set(kShapeId, c.shape);
      // Takes in the shape first and then clears the marks, so that only the step's change is seen
      // below.
      panel.refresh(0.0);
      panel.dirty().clear();
      target.set(kFirstStepId + c.step, c.level);
      panel.refresh(0.0);
      // The panel keeps the step's new value even where it draws nothing for it.
      EXPECT_EQ(panel.shown(kFirstStepId + c.step), c.level);
      if (!c.marked) {
        EXPECT_TRUE(panel.dirty().empty());
        continue;
      }
      // The bar's column marked, and no neighbour's middle.
      const int y = yAt(0.5, scale);
      // Tests one point at half the display's height; a rectangle's right and bottom edges are
      // outside it.
      const auto markedAt = [&](int x) {
        for (int i = 0; i < panel.dirty().count(); ++i) {
          const PixelRect& r = panel.dirty()[i];
          if (x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height)
            return true;
        }
        return false;
      };
      EXPECT_TRUE(markedAt(xAt(middleOf(c.step), scale)));
      for (int other = 0; other < kStepCount; ++other) {
        if (other == c.step) continue;
        EXPECT_FALSE(markedAt(xAt(middleOf(other), scale))) << other;
      }
    }
  }
}

TEST(PanelTest, TheSymmetryKnobEditsSymmetryAndShapesTheWave) {
  const int knob = viewOf(ViewKind::kKnob, kSymmetryId);
  const int display = viewOf(ViewKind::kValue, kSymmetryId);
  ASSERT_GE(knob, 0);
  ASSERT_GE(display, 0);
  ASSERT_GE(labelSaying("SYMMETRY"), 0);
  const View& k = kViews[knob];
  StandInTarget target;
  // Symmetry changes this shape's curve, and full Depth lets the change show in the gains.
  target.set(kShapeId, 2.0 / 6);  // Square
  target.set(kDepthId, 1.0);
  Panel panel(kCairo, target);
  panel.refresh(0.0);
  EXPECT_STREQ(panel.valueText(display).text, "50 %");
  const int cx = k.x + k.width / 2, cy = k.y + k.height / 2;
  EXPECT_EQ(panel.controlAt(cx, cy), knob);
  struct Case {
    const char* name;
    int up;  // units dragged up; 0 for the wheel
    Button wheel;
    double percent;
    const char* text;
  };
  // Each row starts from the one before. Symmetry spans 80 % and a full sweep is 200 units, so 40
  // up adds 16 to 50, the wheel adds 0.8 to 66, and 100 down takes 40 from 66.8.
  const Case cases[] = {
      {"a drag 40 units up: a fifth of the range", 40, Button::kLeft, 66,
       "66 %"},
      {"the wheel up: 1 % of the range, in tenths", 0, Button::kWheelUp, 66.8,
       "66.8 %"},
      {"a drag 100 units down", -100, Button::kLeft, 26.8, "26.8 %"},
  };
  std::uint32_t time = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<double> before;
    for (int i = 0; i < panel.wavePoints(); ++i) {
      before.push_back(panel.waveGain(0, i));
    }
    target.edits().clear();
    time += 1000;
    if (c.up == 0) {
      // A wheel step is a whole gesture in the press alone, so no release follows.
      panel.press(cx, cy, c.wheel, false, time);
    } else {
      panel.press(cx, cy, Button::kLeft, false, time);
      // Up on the screen is a smaller y.
      panel.motion(cx, cy - c.up, false);
      panel.release(Button::kLeft);
    }
    const std::vector<StandInTarget::Edit>& edits = target.edits();
    // At least a begin, a perform and an end; the count of performs is left open.
    ASSERT_GE(edits.size(), 3u);
    EXPECT_EQ(edits.front().kind, 'b');
    EXPECT_EQ(edits.back().kind, 'e');
    for (const auto& e : edits) EXPECT_EQ(e.id, kSymmetryId);
    EXPECT_NEAR(toPlain(kSymmetryId, panel.shown(kSymmetryId)), c.percent,
                1e-9);
    EXPECT_STREQ(panel.valueText(display).text, c.text);
    // The wave drawn again with the new Symmetry.
    int changed = 0;
    for (int i = 0; i < panel.wavePoints(); ++i) {
      const double phase = static_cast<double>(i) / (panel.wavePoints() - 1);
      // Equal to the last bit, as both sides ask the target's curve at the same phase.
      ASSERT_EQ(panel.waveGain(0, i), target.gainAt(0, phase)) << i;
      changed += panel.waveGain(0, i) != before[i];
    }
    // Needed besides the comparison above, which would also hold if the curve did not follow
    // Symmetry at all.
    EXPECT_GT(changed, 0);
  }
  // A double-click: its default, 50 %.
  target.edits().clear();
  time += 1000;
  panel.press(cx, cy, Button::kLeft, false, time);
  panel.release(Button::kLeft);
  // 100 ms after the first press and at the same point, so the two make a double-click.
  panel.press(cx, cy, Button::kLeft, false, time + 100);
  panel.release(Button::kLeft);
  // The middle of the range, (50 - 10) / 80.
  EXPECT_EQ(panel.shown(kSymmetryId), 0.5);
  EXPECT_STREQ(panel.valueText(display).text, "50 %");
}

}  // namespace
}  // namespace quorvel
