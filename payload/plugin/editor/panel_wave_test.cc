// The wave display as plain code: its curves sampled through the panel's
// target only when the settings change, the dot following the cycle's
// position and marking only its own small area, and that area drawn alone
// looking as the panel drawn whole.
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

// The wave display's view.
const View& waveView() {
  static const int index = viewOf(ViewKind::kWave, kCycleId);
  EXPECT_GE(index, 0);
  return kViews[index < 0 ? 0 : index];
}

TEST(PanelTest, WaveCurvesAreSampledThroughTheTargetOnlyWhenSettingsChange) {
  const View& v = waveView();
  const Panel::Box box = Panel::waveBox(v);
  StandInTarget target;
  Panel panel(kCairo, target);
  // Points two to a unit across the curves' box, phase 0 to 1.
  ASSERT_EQ(panel.wavePoints(),
            static_cast<int>(box.width) * Panel::kWavePointsPerUnit + 1);
  struct Case {
    const char* name;
    std::vector<std::pair<int, double>> set;
    bool changes;
    bool both;
  };
  const Case cases[] = {
      {"Depth 100 %: a sine", {{kDepthId, 1.0}}, true, false},
      {"nothing new", {}, false, false},
      {"Rate, which a sine's curve does not follow",
       {{kRateId, 0.9}},
       false,
       false},
      {"Bypass, likewise", {{kBypassId, 1.0}}, false, false},
      {"Square", {{kShapeId, 2.0 / 6}}, true, false},
      {"Smoothing 50 %", {{kSmoothingId, 0.5}}, true, false},
      {"Spread 90 degrees: two curves", {{kSpreadId, 0.5}}, true, true},
      {"Offset 45 degrees", {{kOffsetId, 0.125}}, true, true},
      {"Random", {{kShapeId, 5.0 / 6}}, true, true},
      {"Depth 0: the curves flat, and one", {{kDepthId, 0.0}}, true, false},
      {"Depth 30 %, Ramp Up", {{kDepthId, 0.3}, {kShapeId, 3.0 / 6}}, true,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& [id, value] : c.set) target.set(id, value);
    panel.dirty().clear();
    const int asked = target.gainsAsked();
    panel.refresh(0.0);
    // Sampled again only after a change; the display drawn again only if
    // its curves changed (else only the changed control's own views, a
    // knob or the Bypass LED).
    EXPECT_EQ(target.gainsAsked() > asked, !c.set.empty());
    bool displayMarked = false;
    for (int i = 0; i < panel.dirty().count(); ++i) {
      displayMarked = displayMarked ||
                      overlaps(panel.dirty()[i], {v.x, v.y, v.width, v.height});
    }
    EXPECT_EQ(displayMarked, c.changes);
    EXPECT_EQ(panel.showsBothChannels(), c.both);
    const int n = panel.wavePoints();
    for (int channel = 0; channel < 2; ++channel) {
      for (int i = 0; i < n; ++i) {
        const double phase = static_cast<double>(i) / (n - 1);
        ASSERT_EQ(panel.waveGain(channel, i), target.gainAt(channel, phase))
            << "channel " << channel << ", point " << i;
      }
    }
  }
  // The panel's own edits sample the curves too.
  panel.dirty().clear();
  const int depthKnob = viewOf(ViewKind::kKnob, kDepthId);
  const View& knob = kViews[depthKnob];
  panel.press(knob.x + 48, knob.y + 48, Button::kWheelUp, false, 5000);
  EXPECT_NEAR(panel.waveGain(0, (panel.wavePoints() - 1) / 2),
              target.gainAt(0, 0.5), 1e-12);
  EXPECT_EQ(target.value(kDepthId), 0.31);
}

TEST(PanelTest, DotFollowsTheCyclesPositionAndMarksOnlyItsSmallArea) {
  const View& v = waveView();
  const Panel::Box box = Panel::waveBox(v);
  for (int scale : {1, 2}) {
    StandInTarget target;
    target.set(kDepthId, 1.0);
    Panel panel(kCairo, target);
    panel.setScale(scale);
    panel.refresh(0.0);
    struct Step {
      const char* name;
      double position;
      double offset;  // normalized
      double spread;
      double phase;  // where the dot goes on the display
    };
    const Step steps[] = {
        {"a quarter", 0.25, 0.0, 0.0, 0.25},
        {"half", 0.5, 0.0, 0.0, 0.5},
        {"a hair on", 0.5001, 0.0, 0.0, 0.5001},
        {"nine tenths", 0.9, 0.0, 0.0, 0.9},
        {"Offset 90 degrees: the position less Offset", 0.35, 0.25, 0.0, 0.1},
        {"with Spread, a dot on each curve", 0.6, 0.25, 0.5, 0.35},
    };
    const Panel::Point none = {-1, -1};
    for (const Step& s : steps) {
      SCOPED_TRACE(testing::Message() << "scale " << scale << ", " << s.name);
      const bool settings = s.offset != target.value(kOffsetId) ||
                            s.spread != target.value(kSpreadId);
      target.set(kOffsetId, s.offset);
      target.set(kSpreadId, s.spread);
      target.set(kCycleId, s.position);
      const Panel::Point before = panel.dot(0);
      panel.dirty().clear();
      panel.refresh(0.0);
      for (int channel = 0; channel < 2; ++channel) {
        const Panel::Point dot = panel.dot(channel);
        if (channel == 1 && s.spread == 0.0) {
          EXPECT_EQ(dot.x, none.x);
          continue;
        }
        const double gain = target.gainAt(channel, s.phase);
        EXPECT_EQ(dot.x, std::lround((box.left + s.phase * box.width) * scale));
        EXPECT_EQ(dot.y,
                  std::lround((box.top + (1 - gain) * box.height) * scale));
      }
      if (settings) continue;  // the whole display drawn again
      const Panel::Point after = panel.dot(0);
      if (before.x == after.x && before.y == after.y) {
        EXPECT_TRUE(panel.dirty().empty()) << "drew a dot that did not move";
        continue;
      }
      // Only the dot's area where it was and where it is, each small.
      const PixelRect was = panel.dotArea(before);
      const PixelRect is = panel.dotArea(after);
      EXPECT_LE(is.width, 13 * scale);
      ASSERT_GT(panel.dirty().count(), 0);
      for (int i = 0; i < panel.dirty().count(); ++i) {
        const PixelRect& r = panel.dirty()[i];
        const auto inside = [&](const PixelRect& a) {
          return r.x >= a.x && r.y >= a.y && r.x + r.width <= a.x + a.width &&
                 r.y + r.height <= a.y + a.height;
        };
        const PixelRect both = {std::min(was.x, is.x), std::min(was.y, is.y),
                                std::max(was.x + was.width, is.x + is.width) -
                                    std::min(was.x, is.x),
                                std::max(was.y + was.height, is.y + is.height) -
                                    std::min(was.y, is.y)};
        EXPECT_TRUE(inside(was) || inside(is) ||
                    (overlaps(was, is) && inside(both)))
            << "marked " << r.x << ", " << r.y << " " << r.width << " x "
            << r.height;
      }
    }
  }
}

// The panel drawn into an image of its size: all of it, or over `base`
// only the areas it marked.
std::vector<std::uint32_t> drawn(Panel& panel, const Pictures& pictures,
                                 const std::vector<std::uint32_t>* base) {
  cairo_surface_t* surface = cairo_image_surface_create(
      CAIRO_FORMAT_RGB24, panel.width(), panel.height());
  const int stride = cairo_image_surface_get_stride(surface);
  unsigned char* data = cairo_image_surface_get_data(surface);
  cairo_surface_flush(surface);
  if (base != nullptr) {
    for (int y = 0; y < panel.height(); ++y) {
      std::memcpy(data + y * stride, base->data() + y * panel.width(),
                  panel.width() * 4);
    }
    cairo_surface_mark_dirty(surface);
  }
  cairo_t* cr = cairo_create(surface);
  if (base == nullptr) {
    panel.draw(cr, pictures, {0, 0, panel.width(), panel.height()});
  } else {
    for (int i = 0; i < panel.dirty().count(); ++i) {
      panel.draw(cr, pictures, panel.dirty()[i]);
    }
  }
  cairo_destroy(cr);
  cairo_surface_flush(surface);
  std::vector<std::uint32_t> pixels(panel.width() * panel.height());
  for (int y = 0; y < panel.height(); ++y) {
    std::memcpy(pixels.data() + y * panel.width(), data + y * stride,
                panel.width() * 4);
  }
  cairo_surface_destroy(surface);
  panel.dirty().clear();
  return pixels;
}

TEST(PanelTest, TheDotsAreasDrawnAloneLookAsThePanelDrawnWhole) {
  // Drawing only the dots' areas, the curves cut to the points they need,
  // leaves the panel as drawing all of it would.
  for (int scale : {1, 2}) {
    SCOPED_TRACE(testing::Message() << "scale " << scale);
    StandInTarget target;
    target.set(kDepthId, 0.8);
    target.set(kShapeId, 2.0 / 6);
    target.set(kSmoothingId, 0.3);
    target.set(kSpreadId, 0.5);
    Panel panel(kCairo, target);
    panel.setScale(scale);
    Pictures none(kCairo);
    std::vector<std::uint32_t> shown = drawn(panel, none, nullptr);
    for (double position : {0.13, 0.2, 0.61, 0.97, 0.02}) {
      SCOPED_TRACE(position);
      target.set(kCycleId, position);
      panel.refresh(0.0);
      ASSERT_FALSE(panel.dirty().empty());
      shown = drawn(panel, none, &shown);
      const std::vector<std::uint32_t> whole = drawn(panel, none, nullptr);
      int differ = 0;
      for (std::size_t i = 0; i < whole.size(); ++i) {
        differ += (whole[i] & 0xFFFFFF) != (shown[i] & 0xFFFFFF);
      }
      EXPECT_EQ(differ, 0);
    }
  }
}

}  // namespace
}  // namespace quorvel
