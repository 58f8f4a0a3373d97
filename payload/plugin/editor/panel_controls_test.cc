// The panel's controls as plain code: the whole Bypass area toggles, the
// meter lights to its level on the dB scale beside it, and the newer controls
// take their points and gestures.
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

// The three parts' boxes are walked point by point, then the rectangle that encloses them, so a
// hole between two parts fails just as a dead part does. Presses at the centres and just outside
// follow on the same panel.
TEST(PanelTest, TheWordTheLedAndTheButtonAllToggleBypass) {
  const int parts[] = {labelSaying("BYPASS"), viewOf(ViewKind::kLed, kBypassId),
                       viewOf(ViewKind::kButton, kBypassId)};
  // A negative index would read outside kViews in the loops below, so the test stops here instead.
  for (int part : parts) ASSERT_GE(part, 0);
  // Every point of each part, and of the gaps between them, toggles.
  int left = 10000, top = 10000, right = 0, bottom = 0;
  // Grows the smallest rectangle around all three parts. Its right and bottom are exclusive, one
  // past the last unit, as the loops over it expect.
  for (int part : parts) {
    const View& v = kViews[part];
    left = std::min(left, v.x);
    top = std::min(top, v.y);
    right = std::max(right, v.x + v.width);
    bottom = std::max(bottom, v.y + v.height);
  }
  for (int scale : {1, 2}) {
    // A new target and panel for each scale, so that toggles made at scale 1 don't carry over to
    // scale 2.
    StandInTarget target;
    Panel panel(kCairo, target);
    panel.setScale(scale);
    std::uint32_t time = 0;
    for (int part : parts) {
      const View& v = kViews[part];
      for (int y = v.y; y < v.y + v.height; y += 2) {
        for (int x = v.x; x < v.x + v.width; x += 2) {
          SCOPED_TRACE(testing::Message() << "scale " << scale << ", part "
                                          << part << " at " << x << ", " << y);
          // controlAt takes device pixels, so panel units are multiplied by the scale. Which view
          // answers is left open where parts overlap; only its parameter has to be Bypass.
          const int control = panel.controlAt(x * scale, y * scale);
          ASSERT_GE(control, 0);
          EXPECT_EQ(kViews[control].parameter, kBypassId);
        }
      }
    }
    for (int y = top; y < bottom; y += 2) {
      for (int x = left; x < right; x += 2) {
        SCOPED_TRACE(testing::Message()
                     << "scale " << scale << " between, at " << x << ", " << y);
        const int control = panel.controlAt(x * scale, y * scale);
        ASSERT_GE(control, 0);
        EXPECT_EQ(kViews[control].parameter, kBypassId);
      }
    }
    // A press on each part's centre toggles Bypass as one gesture.
    for (int part : parts) {
      SCOPED_TRACE(testing::Message()
                   << "scale " << scale << ", press on " << part);
      const View& v = kViews[part];
      const double before = target.value(kBypassId);
      // Emptied before the press, so that the count of three below covers this press alone.
      target.edits().clear();
      time += 1000;  // never a double-click
      panel.press((v.x + v.width / 2) * scale, (v.y + v.height / 2) * scale,
                  Button::kLeft, false, time);
      panel.release(Button::kLeft);
      const std::vector<StandInTarget::Edit>& edits = target.edits();
      ASSERT_EQ(edits.size(), 3u);
      EXPECT_EQ(edits[0].kind, 'b');
      EXPECT_EQ(edits[1].kind, 'p');
      EXPECT_EQ(edits[2].kind, 'e');
      for (const auto& e : edits) EXPECT_EQ(e.id, kBypassId);
      // The parts are pressed in turn on one target, so each press starts from the value the last
      // one left: 0.0 becomes 1.0, and the next press takes it back to 0.0.
      EXPECT_EQ(edits[1].value, before >= 0.5 ? 0.0 : 1.0);
      EXPECT_EQ(panel.shown(kBypassId), edits[1].value);
    }
    // Just outside the area, nothing.
    const int outside[][2] = {{left - 3, (top + bottom) / 2},
                              {right + 1, (top + bottom) / 2},
                              {(left + right) / 2, bottom + 8}};
    for (const auto& at : outside) {
      SCOPED_TRACE(testing::Message() << "scale " << scale << " outside, at "
                                      << at[0] << ", " << at[1]);
      target.edits().clear();
      time += 1000;
      panel.press(at[0] * scale, at[1] * scale, Button::kLeft, false, time);
      panel.release(Button::kLeft);
      // Not even a begin without a change may reach the target from out here.
      EXPECT_TRUE(target.edits().empty());
    }
  }
}

// Compares two independent measures of the same level: where the tick marks of the scale picture
// put it, and how many pixels the panel says are lit.
TEST(PanelTest, MeterLightsToItsLevelOnTheScaleDrawnBesideIt) {
  int scaleView = -1;
  for (int i = 0; i < layout::kViewCount; ++i) {
    if (kViews[i].pictures[0] == layout::kMeterScale) scaleView = i;
  }
  const int meter = viewOf(ViewKind::kMeter, kOutputLevelId);
  ASSERT_GE(scaleView, 0);
  ASSERT_GE(meter, 0);
  const View& m = kViews[meter];
  const View& ticks = kViews[scaleView];
  for (int scale : {1, 2}) {
    SCOPED_TRACE(testing::Message() << "scale " << scale);
    const std::vector<double> rows = tickRows(scale);
    // Every 6 dB from 0 at the top to -60 at the bottom.
    ASSERT_EQ(rows.size(), 11u);
    // -6, 0 and -60 fall on tick marks, the last two at the ends of the scale; -20 and -40 fall
    // between marks and test the interpolation.
    for (double db : {-6.0, -20.0, -40.0, 0.0, -60.0}) {
      SCOPED_TRACE(testing::Message() << db << " dB");
      StandInTarget target;
      Panel panel(kCairo, target);
      panel.setScale(scale);
      // The panel takes a linear level, so decibels are converted: -20 dB is 0.1 and -60 dB is
      // 0.001.
      panel.showLevel(std::pow(10.0, db / 20), 0.0);
      // Where the scale says the level is, and the top of what is lit, in
      // device pixels from the panel's top.
      const double step = -db / 6;
      // The tick at or above the level. At -60 dB step is 10, and the cap of 9 keeps below + 1 at
      // 10, the last of the 11 rows.
      const int below = std::min(static_cast<int>(step), 9);
      // Linear between two ticks: -20 dB gives step 3.33, so a third of the way from rows[3] to
      // rows[4].
      const double marked = ticks.y * scale + rows[below] +
                            (step - below) * (rows[below + 1] - rows[below]);
      // The meter fills from its bottom edge upwards, so the lit top is that edge less the lit
      // height.
      const double litTop = (m.y + m.height) * scale - panel.meterPixels();
      // The tolerance is one panel unit, which is scale device pixels.
      EXPECT_NEAR(litTop, marked, scale)
          << panel.meterPixels() << " pixels lit of " << m.height * scale;
    }
  }
}

TEST(PanelTest, NewControlsTakeTheirPointsAndGestures) {
  const int shape = viewOf(ViewKind::kStepper, kShapeId);
  const int wave = viewOf(ViewKind::kWave, kCycleId);
  ASSERT_GE(shape, 0);
  ASSERT_GE(wave, 0);
  const int views[] = {viewOf(ViewKind::kKnob, kSmoothingId),
                       viewOf(ViewKind::kKnob, kSpreadId),
                       viewOf(ViewKind::kKnob, kOffsetId), shape, wave};
  for (int scale : {1, 2}) {
    StandInTarget target;
    Panel panel(kCairo, target);
    panel.setScale(scale);
    // Every point of each control is its own; the wave display takes no
    // input (unless Shape is Pattern), and lies under nothing that does.
    for (int index : views) {
      ASSERT_GE(index, 0);
      const View& v = kViews[index];
      for (int y = v.y; y < v.y + v.height; y += 3) {
        for (int x = v.x; x < v.x + v.width; x += 3) {
          SCOPED_TRACE(testing::Message() << "scale " << scale << ", view "
                                          << index << " at " << x << ", " << y);
          // This has to run before the gestures below, which take Shape to Pattern, where the wave
          // display does take input.
          EXPECT_EQ(panel.controlAt(x * scale, y * scale),
                    index == wave ? -1 : index);
        }
      }
    }
    // Gestures, each one edit (begin, perform, end) with the value shown.
    const View& s = kViews[shape];
    const View& spread = kViews[viewOf(ViewKind::kKnob, kSpreadId)];
    const View& offset = kViews[viewOf(ViewKind::kKnob, kOffsetId)];
    const View& smoothing = kViews[viewOf(ViewKind::kKnob, kSmoothingId)];
    struct Gesture {
      const char* name;
      const View& view;
      int x, y;  // panel units from the view's corner
      Button button;
      bool shift;
      int id;
      double value;
    };
    // The order matters, as each gesture starts from the value the one before it left. Shape moves
    // in sixths, so its entries lie at 0, 1/6 and so on up to 1. A wheel notch moves a knob by 1 %
    // of its range, or 0.1 % with Shift, before rounding to whole units.
    const Gesture gestures[] = {
        {"Shape's left arrow at Sine stays", s, 6, 12, Button::kLeft, false,
         kShapeId, 0.0},
        {"Shape's right arrow", s, s.width - 6, 12, Button::kLeft, false,
         kShapeId, 1.0 / 6},
        {"Shape's middle", s, s.width / 2, 12, Button::kLeft, false, kShapeId,
         2.0 / 6},
        {"wheel up on Shape", s, s.width / 2, 12, Button::kWheelUp, false,
         kShapeId, 3.0 / 6},
        {"wheel up on Shape again", s, 30, 12, Button::kWheelUp, false,
         kShapeId, 4.0 / 6},
        {"Shape's right arrow to Random", s, s.width - 6, 12, Button::kLeft,
         false, kShapeId, 5.0 / 6},
        {"Shape's right arrow to Pattern", s, s.width - 6, 12, Button::kLeft,
         false, kShapeId, 1.0},
        {"Shape's right arrow at Pattern stays", s, s.width - 6, 12,
         Button::kLeft, false, kShapeId, 1.0},
        {"Shape's middle at Pattern goes round to Sine", s, s.width / 2, 12,
         Button::kLeft, false, kShapeId, 0.0},
        {"wheel up on Spread: 1.8 degrees, shown as 2", spread, 48, 48,
         Button::kWheelUp, false, kSpreadId, 2.0 / 180},
        {"wheel up on Spread with Shift: 0.18 degrees more, as 2 still", spread,
         48, 48, Button::kWheelUp, true, kSpreadId, 2.0 / 180},
        {"wheel up on Offset: 3.6 degrees, as 4", offset, 48, 48,
         Button::kWheelUp, false, kOffsetId, 4.0 / 360},
        {"wheel up on Smoothing: 1 %", smoothing, 48, 48, Button::kWheelUp,
         false, kSmoothingId, 0.01},
        {"wheel down on Smoothing with Shift: 0.9 %, as 1 %", smoothing, 48, 48,
         Button::kWheelDown, true, kSmoothingId, 0.01},
    };
    std::uint32_t time = 0;
    for (const Gesture& g : gestures) {
      SCOPED_TRACE(testing::Message() << "scale " << scale << ", " << g.name);
      target.edits().clear();
      // Several rows press the same point of Shape in succession; the second between them keeps
      // these from counting as double-clicks.
      time += 1000;
      panel.press((g.view.x + g.x) * scale, (g.view.y + g.y) * scale, g.button,
                  g.shift, time);
      panel.release(g.button);
      const std::vector<StandInTarget::Edit>& edits = target.edits();
      // Holds also for rows that leave the value as it was, such as an arrow at the end of the
      // list: the perform is still sent.
      ASSERT_EQ(edits.size(), 3u);
      EXPECT_EQ(edits[0].kind, 'b');
      EXPECT_EQ(edits[1].kind, 'p');
      EXPECT_EQ(edits[2].kind, 'e');
      for (const auto& e : edits) EXPECT_EQ(e.id, g.id);
      // The expected fractions may differ from the panel's in the last bits, but the value shown
      // has to be exactly the one sent.
      EXPECT_NEAR(edits[1].value, g.value, 1e-12);
      EXPECT_EQ(panel.shown(g.id), edits[1].value);
    }
    // A drag on Offset, 40 units up: 72 degrees, in whole degrees on the
    // way; then a double-click for its default.
    target.edits().clear();
    const int cx = (offset.x + 48) * scale, cy = (offset.y + 48) * scale;
    time += 1000;
    panel.press(cx, cy, Button::kLeft, false, time);
    // One panel unit for each motion, which is 1.8 degrees. Rounding each move and adding up the
    // results would give 40 times 2, or 80 degrees, so the 72 expected below also shows that
    // fractions are kept along the way.
    for (int step = 1; step <= 40; ++step) {
      panel.motion(cx, cy - step * scale, false);
    }
    panel.release(Button::kLeft);
    const std::vector<StandInTarget::Edit>& edits = target.edits();
    // The number of performs in a drag is left open; only the begin, the end and at least one edit
    // between them are required.
    ASSERT_GE(edits.size(), 3u);
    EXPECT_EQ(edits.front().kind, 'b');
    EXPECT_EQ(edits.back().kind, 'e');
    for (std::size_t i = 1; i + 1 < edits.size(); ++i) {
      const double degrees = edits[i].value * 360;
      EXPECT_NEAR(degrees, std::round(degrees), 1e-9) << i;
    }
    // The drag starts from the 4 degrees the wheel left on Offset, so it ends at 76.
    EXPECT_NEAR(panel.shown(kOffsetId), (4.0 + 72) / 360, 1e-12);
    target.edits().clear();
    // Keeps the first click from pairing with the drag's press at the same point; the two clicks
    // themselves are only 100 apart.
    time += 1000;
    for (int click = 0; click < 2; ++click) {
      panel.press(cx, cy, Button::kLeft, false, time + click * 100);
      panel.release(Button::kLeft);
    }
    ASSERT_GE(target.edits().size(), 3u);
    // Offset stood at 76 degrees, so 0.0 can only come from the double-click.
    EXPECT_EQ(panel.shown(kOffsetId), 0.0);
  }
}

}  // namespace
}  // namespace quorvel
