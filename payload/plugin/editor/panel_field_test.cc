// The panel's text field and its sizes as plain code: typing into a value
// display, and the panel at each of its sizes, its hit-testing and its
// pixels.
#include <cairo/cairo.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "plugin/editor/panel_test_fixture.h"

namespace quorvel {
namespace {

using layout::kViews;
using layout::View;
using layout::ViewKind;

// Presses the centre of view `index` once (never a double-click).
void click(Panel& panel, const View& v, std::uint32_t& time) {
  time += 1000;
  panel.press(static_cast<int>((v.x + v.width / 2.0) * panel.scale()),
              static_cast<int>((v.y + v.height / 2.0) * panel.scale()),
              Button::kLeft, false, time);
  panel.release(Button::kLeft);
}

// Types `keys` into the panel: characters, with "\n" for Enter, "\t" for
// Tab, "\x1b" for Escape and "\b" for Backspace.
void type(Panel& panel, const std::string& keys) {
  for (char c : keys) {
    if (c == '\n') {
      panel.key(Key::kEnter, 0, false);
    } else if (c == '\t') {
      panel.key(Key::kTab, 0, false);
    } else if (c == '\x1b') {
      panel.key(Key::kEscape, 0, false);
    } else if (c == '\b') {
      panel.key(Key::kBackspace, 0, false);
    } else {
      panel.key(Key::kCharacter, static_cast<unsigned char>(c), false);
    }
  }
}

std::string textOf(StandInTarget& target, int id) {
  char text[64];
  target.text(id, target.value(id), text, sizeof text);
  return text;
}

// The panel drawn whole, with the bundle's pictures at its picture scale.
struct Drawn {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;
  std::uint32_t at(int x, int y) const {
    return pixels[y * width + x] & 0xFFFFFF;
  }
};

Drawn drawWhole(Panel& panel, const Pictures& pictures) {
  Drawn drawn;
  drawn.width = panel.width();
  drawn.height = panel.height();
  cairo_surface_t* surface =
      cairo_image_surface_create(CAIRO_FORMAT_RGB24, drawn.width, drawn.height);
  cairo_t* cr = cairo_create(surface);
  panel.draw(cr, pictures, {0, 0, drawn.width, drawn.height});
  cairo_destroy(cr);
  cairo_surface_flush(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  for (int y = 0; y < drawn.height; ++y) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(data + y * stride);
    drawn.pixels.insert(drawn.pixels.end(), row, row + drawn.width);
  }
  cairo_surface_destroy(surface);
  return drawn;
}

bool near(std::uint32_t a, std::uint32_t b, int tolerance) {
  for (int shift : {0, 8, 16}) {
    const int d = static_cast<int>((a >> shift) & 0xFF) -
                  static_cast<int>((b >> shift) & 0xFF);
    if (std::abs(d) > tolerance) return false;
  }
  return true;
}

TEST(PanelFieldTest, TypedTextIsTakenRefusedOrLeftAsEachKeySays) {
  const int rate = viewOf(ViewKind::kValue, kRateId);
  const int depth = viewOf(ViewKind::kValue, kDepthId);
  const int offset = viewOf(ViewKind::kValue, kOffsetId);
  const int rateKnob = viewOf(ViewKind::kKnob, kRateId);
  ASSERT_GE(rate, 0);
  ASSERT_GE(depth, 0);
  ASSERT_GE(offset, 0);
  struct Case {
    const char* name;
    int view;
    const char* keys;
    // Afterwards: the text the parameter has ("" for unchanged, with no
    // edit), whether a field is open and on which view, and whether it
    // shows a refusal.
    const char* text;
    int openOn;
    bool refused;
  };
  const Case cases[] = {
      {"2.5 Enter", rate, "2.5\n", "2.50 Hz", -1, false},
      {"units typed too", rate, "7 hz\n", "7.00 Hz", -1, false},
      {"abc Enter", rate, "abc\n", "", rate, true},
      {"emptied, Enter", rate, "\b\n", "", rate, true},
      {"too long", rate, "1234567890123456789012345678901234567\n", "", rate,
       true},
      {"Escape", rate, "9\x1b", "", -1, false},
      {"900 into Offset is clamped", offset, "900\n", "360\xC2\xB0", -1, false},
      {"Tab takes it and opens the next", rate, "3\t", "3.00 Hz", depth, false},
      {"refused on Tab stays", rate, "x\t", "", rate, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (int scale : {1, 2}) {
      SCOPED_TRACE(testing::Message() << "scale " << scale);
      StandInTarget target;
      Panel panel(kCairo, target);
      panel.setScale(scale);
      panel.refresh(0);
      const int id = kViews[c.view].parameter;
      const std::string before = textOf(target, id);
      std::uint32_t time = 0;
      click(panel, kViews[c.view], time);
      ASSERT_TRUE(panel.editing());
      EXPECT_EQ(panel.fieldView(), c.view);
      // The value's text, all of it selected: the first key replaces it.
      EXPECT_EQ(std::string(panel.fieldText()), before);
      type(panel, c.keys);
      if (*c.text == '\0') {
        EXPECT_TRUE(target.edits().empty());
        EXPECT_EQ(textOf(target, id), before);
      } else {
        // One gesture.
        ASSERT_EQ(target.edits().size(), 3u);
        EXPECT_EQ(target.edits()[0].kind, 'b');
        EXPECT_EQ(target.edits()[1].kind, 'p');
        EXPECT_EQ(target.edits()[2].kind, 'e');
        EXPECT_EQ(textOf(target, id), c.text);
        EXPECT_EQ(panel.shown(id), target.value(id));
      }
      EXPECT_EQ(panel.fieldView(), c.openOn);
      EXPECT_EQ(panel.fieldRefused(), c.refused);
      if (c.openOn >= 0 && c.openOn != c.view) {
        EXPECT_EQ(std::string(panel.fieldText()),
                  textOf(target, kViews[c.openOn].parameter));
      }
      // The refusal shows as the field's colour, inside the display.
      if (c.openOn >= 0) {
        Pictures none(kCairo);
        const Drawn drawn = drawWhole(panel, none);
        const View& v = kViews[c.openOn];
        const layout::Colour& colour =
            c.refused ? Panel::kRefusedColour : Panel::kFieldColour;
        const auto expected = static_cast<std::uint32_t>(
            (static_cast<int>(colour.red * 255 + 0.5) << 16) |
            (static_cast<int>(colour.green * 255 + 0.5) << 8) |
            static_cast<int>(colour.blue * 255 + 0.5));
        EXPECT_TRUE(
            near(drawn.at((v.x + 3) * scale, (v.y + 3) * scale), expected, 2))
            << std::hex << drawn.at((v.x + 3) * scale, (v.y + 3) * scale);
        // A refusal lasts until the next key, or a moment.
        if (c.refused) {
          panel.refresh(Panel::kRefusalSeconds + 0.1);
          EXPECT_FALSE(panel.fieldRefused());
        }
      }
      // A click elsewhere closes it and leaves the value as it was.
      if (panel.editing()) {
        const std::string now = textOf(target, id);
        const std::size_t edits = target.edits().size();
        panel.key(Key::kCharacter, '5', false);
        click(panel, kViews[rateKnob], time);
        EXPECT_FALSE(panel.editing());
        EXPECT_EQ(textOf(target, id), now);
        // The click on the knob begins a drag, and no more.
        panel.cancelGesture();
        ASSERT_GE(target.edits().size(), edits);
        for (std::size_t i = edits; i < target.edits().size(); ++i) {
          EXPECT_NE(target.edits()[i].kind, 'p');
        }
      }
      // Without a field, keys are not the panel's.
      EXPECT_FALSE(panel.key(Key::kCharacter, ' ', false));
    }
  }
}

TEST(PanelFieldTest, TheCursorMovesAndDeletesBetweenCharacters) {
  StandInTarget target;
  Panel panel(kCairo, target);
  panel.refresh(0);
  const int offset = viewOf(ViewKind::kValue, kOffsetId);
  std::uint32_t time = 0;
  click(panel, kViews[offset], time);
  // "0°": End, Backspace takes the two bytes of the degree sign.
  panel.key(Key::kEnd, 0, false);
  panel.key(Key::kBackspace, 0, false);
  EXPECT_EQ(std::string(panel.fieldText()), "0");
  panel.key(Key::kHome, 0, false);
  type(panel, "12");
  panel.key(Key::kRight, 0, false);
  panel.key(Key::kCharacter, 0xB0, false);
  EXPECT_EQ(std::string(panel.fieldText()), "120\xC2\xB0");
  panel.key(Key::kLeft, 0, false);
  panel.key(Key::kDelete, 0, false);
  EXPECT_EQ(std::string(panel.fieldText()), "120");
  type(panel, "\n");
  EXPECT_EQ(textOf(target, kOffsetId), "120\xC2\xB0");
}

TEST(PanelFieldTest, ADoubleClickOnAKnobStillSetsItsDefault) {
  StandInTarget target;
  Panel panel(kCairo, target);
  const int knob = viewOf(ViewKind::kKnob, kRateId);
  target.set(kRateId, 0.9);
  panel.refresh(0);
  const View& v = kViews[knob];
  panel.press(v.x + 48, v.y + 48, Button::kLeft, false, 1000);
  panel.release(Button::kLeft);
  panel.press(v.x + 48, v.y + 48, Button::kLeft, false, 1100);
  panel.release(Button::kLeft);
  EXPECT_EQ(target.value(kRateId), target.defaultValue(kRateId));
  EXPECT_FALSE(panel.editing());
}

TEST(PanelSizeTest, EachSizeHitsAndDrawsEveryViewWhereItIs) {
  Pictures pictures1(kCairo);
  Pictures pictures2(kCairo);
  // The pictures as the bundle has them, from the committed archive, in a
  // folder of this process's own, removed however the test ends.
  const std::string folder =
      testing::TempDir() + "quorvel_panel_sizes_" + std::to_string(getpid());
  struct Removed {
    std::string folder;
    ~Removed() { removePictures(folder); }
  } removed{folder};
  ASSERT_TRUE(writePictures(folder));
  pictures1.load(folder.c_str(), 1);
  pictures2.load(folder.c_str(), 2);
  StandInTarget reference;
  Panel atFirst(kCairo, reference);
  atFirst.refresh(0);
  const Drawn first = drawWhole(atFirst, pictures1);
  for (int scale : {1, 2}) {
    for (int percent : Panel::kSizes) {
      SCOPED_TRACE(testing::Message()
                   << "scale " << scale << ", " << percent << " %");
      StandInTarget target;
      Panel panel(kCairo, target);
      panel.setScale(scale);
      panel.setSize(percent);
      panel.refresh(0);
      const double s = scale * percent / 100.0;
      EXPECT_EQ(panel.scale(), s);
      EXPECT_EQ(panel.width(), static_cast<int>(layout::kPanelWidth * s));
      EXPECT_EQ(panel.height(), static_cast<int>(layout::kPanelHeight * s));
      EXPECT_EQ(panel.pictureScale(), s > 1 ? 2 : 1);
      // Every view that takes input is hit at its own points, its corners
      // inset by a unit, and the size button at its.
      for (int i = 0; i < layout::kViewCount; ++i) {
        const View& v = kViews[i];
        const int hit =
            panel.controlAt(static_cast<int>((v.x + v.width / 2.0) * s),
                            static_cast<int>((v.y + v.height / 2.0) * s));
        // Views under others (the header, the Bypass area) are left out.
        if (hit != i) continue;
        for (const auto& at :
             {std::make_pair(v.x + 1, v.y + 1),
              std::make_pair(v.x + v.width - 1, v.y + v.height - 1)}) {
          const int corner = panel.controlAt(static_cast<int>(at.first * s),
                                             static_cast<int>(at.second * s));
          ASSERT_GE(corner, 0) << "view " << i;
          // The same view, or one over it for the same parameter (Bypass's
          // button over its area).
          EXPECT_EQ(kViews[corner].parameter, v.parameter) << "view " << i;
        }
      }
      const View& b = Panel::kSizeButton;
      EXPECT_EQ(panel.controlAt(static_cast<int>((b.x + 1) * s),
                                static_cast<int>((b.y + 1) * s)),
                Panel::kSizeControl);
      // Pixels: each point of a grid of panel units looks as at 100 %,
      // but where edges and strokes fall between them.
      const Drawn drawn =
          drawWhole(panel, panel.pictureScale() == 2 ? pictures2 : pictures1);
      int points = 0, alike = 0;
      for (int y = 2; y < layout::kPanelHeight; y += 6) {
        for (int x = 2; x < layout::kPanelWidth; x += 6) {
          ++points;
          if (near(drawn.at(static_cast<int>((x + 0.5) * s),
                            static_cast<int>((y + 0.5) * s)),
                   first.at(x, y), 24)) {
            ++alike;
          }
        }
      }
      EXPECT_GE(alike, points * 95 / 100) << alike << " of " << points;
    }
  }
}

TEST(PanelSizeTest, TheSizeButtonAsksForTheNextSizeRoundToTheFirst) {
  StandInTarget target;
  Panel panel(kCairo, target);
  std::uint32_t time = 0;
  const int expected[] = {125, 150, 200, 100};
  int size = 100;
  for (int next : expected) {
    SCOPED_TRACE(testing::Message() << "from " << size);
    panel.setSize(size);
    EXPECT_EQ(panel.takeSizeRequest(), 0);
    click(panel, Panel::kSizeButton, time);
    // The panel keeps its size until its owner says the host agreed.
    EXPECT_EQ(panel.size(), size);
    EXPECT_EQ(panel.takeSizeRequest(), next);
    EXPECT_EQ(panel.takeSizeRequest(), 0);
    size = next;
  }
  EXPECT_TRUE(target.edits().empty());
  // Sizes it does not have are taken as 100 %.
  panel.setSize(175);
  EXPECT_EQ(panel.size(), 100);
}

}  // namespace
}  // namespace quorvel
