// The preset display on the panel as plain code: its place in the header, its
// arrows and name stepping the presets as edits of the preset parameter, and
// the mark while a value differs from the preset's.
#include <cairo/cairo.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "plugin/editor/panel_test_fixture.h"

namespace quorvel {
namespace {

using layout::kViews;
using layout::View;
using layout::ViewKind;

// The preset's display, or -1.
int presetView() { return viewOf(ViewKind::kStepper, kPresetId); }

// Preset `index`'s value of the preset parameter.
double presetValueOf(int index) {
  return static_cast<double>(index) / (kPresetCount - 1);
}

TEST(PanelTest, ThePresetsDisplaySitsInTheHeaderBetweenTitleAndBypass) {
  static_assert(layout::kPresetParameter == kPresetId);
  const int index = presetView();
  ASSERT_GE(index, 0);
  const View& v = kViews[index];
  const View& header = kViews[0];
  const View& title = kViews[labelSaying("QUORVEL 1.1.7")];
  const View& bypass = kViews[viewOf(ViewKind::kArea, kBypassId)];
  ASSERT_EQ(header.pictures[0], layout::kHeader);
  // In the header, centred on the panel, clear of the title's letters
  // and of the Bypass area.
  EXPECT_GE(v.y, header.y);
  EXPECT_LE(v.y + v.height, header.y + header.height);
  EXPECT_EQ(2 * v.x + v.width, layout::kPanelWidth);
  const double titleInk =
      title.x + (title.width + inkWidth(title.text, title.textSize)) / 2;
  EXPECT_GT(v.x, titleInk + 8) << "crowds the title";
  EXPECT_LT(v.x + v.width, bypass.x - 8) << "crowds Bypass";
  // Every point of it steps the presets, and nothing else does.
  for (int scale : {1, 2}) {
    StandInTarget target;
    Panel panel(kCairo, target);
    panel.setScale(scale);
    for (int y = v.y; y < v.y + v.height; ++y) {
      for (int x = v.x; x < v.x + v.width; ++x) {
        SCOPED_TRACE(testing::Message()
                     << "scale " << scale << " at " << x << ", " << y);
        ASSERT_EQ(panel.controlAt(x * scale, y * scale), index);
      }
    }
    for (const auto& [x, y] :
         {std::pair{v.x - 1, v.y + 12}, std::pair{v.x + v.width, v.y + 12},
          std::pair{v.x + 100, v.y - 1},
          std::pair{v.x + 100, v.y + v.height}}) {
      SCOPED_TRACE(testing::Message()
                   << "scale " << scale << " outside, at " << x << ", " << y);
      EXPECT_EQ(panel.controlAt(x * scale, y * scale), -1);
    }
  }
}

TEST(PanelTest, ThePresetsArrowsAndNameStepThePresetsAsEditsOfTheParameter) {
  const int index = presetView();
  ASSERT_GE(index, 0);
  const View& v = kViews[index];
  for (int scale : {1, 2}) {
    StandInTarget target;
    Panel panel(kCairo, target);
    panel.setScale(scale);
    panel.refresh(0.0);
    // Each row from where the one before left the preset: the preset it
    // chooses, or -1 for no edit at all.
    struct Step {
      const char* name;
      int x;  // panel units from the display's left edge
      Button button;
      int hostChooses;  // before the press, by the host; -1 for none
      int chosen;
    };
    const Step steps[] = {
        {"the name goes on to the next", v.width / 2, Button::kLeft, -1, 1},
        {"its right end too", v.width - 25, Button::kLeft, -1, 2},
        {"the right arrow steps on", v.width - 6, Button::kLeft, -1, 3},
        {"the right arrow's inner edge", v.width - 24, Button::kLeft, -1, 4},
        {"the left arrow steps back", 6, Button::kLeft, -1, 3},
        {"the left arrow's inner edge", 23, Button::kLeft, -1, 2},
        {"the left arrow again", 1, Button::kLeft, -1, 1},
        {"the left arrow to the first", 12, Button::kLeft, -1, 0},
        {"the left arrow at the first leaves it", 6, Button::kLeft, -1, -1},
        {"the wheel up leaves it", v.width / 2, Button::kWheelUp, -1, -1},
        {"the wheel down leaves it", 6, Button::kWheelDown, -1, -1},
        {"the wheel on an arrow leaves it", v.width - 6, Button::kWheelUp, -1,
         -1},
        {"after the host chose the last, the right arrow leaves it",
         v.width - 6, Button::kLeft, kPresetCount - 1, -1},
        {"the name at the last goes round to the first", v.width / 2,
         Button::kLeft, -1, 0},
        {"after the host chose Sidechain Pump, the left arrow", 6,
         Button::kLeft, 13, 12},
        {"and the name", 40, Button::kLeft, -1, 13},
    };
    std::uint32_t time = 0;
    int shown = 0;
    for (const Step& step : steps) {
      SCOPED_TRACE(testing::Message()
                   << "scale " << scale << ", " << step.name);
      if (step.hostChooses >= 0) {
        target.set(kPresetId, presetValueOf(step.hostChooses));
        panel.refresh(0.0);
        shown = step.hostChooses;
      }
      target.edits().clear();
      panel.dirty().clear();
      time += 1000;  // never a double-click
      panel.press((v.x + step.x) * scale, (v.y + 12) * scale, step.button,
                  false, time);
      panel.release(step.button);
      const std::vector<StandInTarget::Edit>& edits = target.edits();
      if (step.chosen < 0) {
        EXPECT_TRUE(edits.empty());
        EXPECT_TRUE(panel.dirty().empty());
      } else {
        ASSERT_EQ(edits.size(), 3u);
        EXPECT_EQ(edits[0].kind, 'b');
        EXPECT_EQ(edits[1].kind, 'p');
        EXPECT_EQ(edits[2].kind, 'e');
        for (const auto& e : edits) EXPECT_EQ(e.id, kPresetId);
        // Entry i of the kPresetCount at i / (kPresetCount - 1), exactly.
        EXPECT_EQ(edits[1].value,
                  static_cast<double>(step.chosen) / (kPresetCount - 1));
        shown = step.chosen;
        // The display drawn again.
        bool marked = false;
        for (int i = 0; i < panel.dirty().count(); ++i) {
          marked = marked || overlaps(panel.dirty()[i],
                                      {v.x * scale, v.y * scale,
                                       v.width * scale, v.height * scale});
        }
        EXPECT_TRUE(marked);
      }
      // The chosen preset's name, whole, with no mark: the preset set
      // every value.
      EXPECT_EQ(panel.shown(kPresetId), presetValueOf(shown));
      EXPECT_STREQ(panel.valueText(index).text, presetName(shown));
      EXPECT_FALSE(panel.shownPresetModified());
    }
  }
}

TEST(PanelTest, ThePresetsNameIsMarkedWhileAValueDiffersFromThePresets) {
  const int index = presetView();
  const int depthKnob = viewOf(ViewKind::kKnob, kDepthId);
  ASSERT_GE(index, 0);
  ASSERT_GE(depthKnob, 0);
  const View& v = kViews[index];
  const View& knob = kViews[depthKnob];
  const View& shapeView = kViews[viewOf(ViewKind::kStepper, kShapeId)];
  const PixelRect display = {v.x, v.y, v.width, v.height};
  // Each row acts, then the panel shows the preset's name (Chopper 1/8,
  // Depth 100 %, Square) with or without the mark; the display is drawn
  // again exactly when the mark comes or goes.
  struct Case {
    const char* name;
    std::function<void(StandInTarget&, Panel&, std::uint32_t)> act;
    bool modified;
  };
  const auto wheel = [](const View& on, Button button) {
    return [&on, button](StandInTarget&, Panel& panel, std::uint32_t time) {
      panel.press((on.x + on.width / 2) * panel.scale(),
                  (on.y + on.height / 2) * panel.scale(), button, false, time);
      panel.release(button);
    };
  };
  const auto host = [](int id, double value) {
    return [id, value](StandInTarget& target, Panel& panel, std::uint32_t) {
      target.set(id, value);
      panel.refresh(0.0);
    };
  };
  const auto refresh = [](StandInTarget&, Panel& panel, std::uint32_t) {
    panel.refresh(0.0);
  };
  const Case cases[] = {
      {"the panel's wheel on Depth: 99 %", wheel(knob, Button::kWheelDown),
       true},
      {"a refresh with nothing new", refresh, true},
      {"the wheel back to 100 %", wheel(knob, Button::kWheelUp), false},
      {"the host sets Depth to 50 %", host(kDepthId, 0.5), true},
      {"the host sets it back to 100 %", host(kDepthId, 1.0), false},
      {"the host sets Depth to 99.99 %, which shows as 100.0 %",
       host(kDepthId, 0.9999), false},
      {"the panel's wheel on Shape: Ramp Up",
       wheel(shapeView, Button::kWheelUp), true},
      {"the host chooses the preset again", host(kPresetId, presetValueOf(3)),
       false},
      {"the host sets Bypass, which the preset also sets", host(kBypassId, 1.0),
       true},
      {"and off again", host(kBypassId, 0.0), false},
      {"the Cycle position moves, which no preset sets", host(kCycleId, 0.4),
       false},
  };
  for (int scale : {1, 2}) {
    StandInTarget target;
    target.set(kPresetId, presetValueOf(3));
    Panel panel(kCairo, target);
    panel.setScale(scale);
    panel.refresh(0.0);
    ASSERT_STREQ(panel.valueText(index).text, "Chopper 1/8");
    std::uint32_t time = 0;
    bool was = false;
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << "scale " << scale << ", " << c.name);
      panel.dirty().clear();
      time += 1000;
      c.act(target, panel, time);
      EXPECT_EQ(panel.shownPresetModified(), c.modified);
      EXPECT_STREQ(panel.valueText(index).text,
                   c.modified ? "Chopper 1/8 *" : "Chopper 1/8");
      bool marked = false;
      for (int i = 0; i < panel.dirty().count(); ++i) {
        marked =
            marked || overlaps(panel.dirty()[i],
                               {display.x * scale, display.y * scale,
                                display.width * scale, display.height * scale});
      }
      EXPECT_EQ(marked, c.modified != was);
      was = c.modified;
    }
  }
}

}  // namespace
}  // namespace quorvel
