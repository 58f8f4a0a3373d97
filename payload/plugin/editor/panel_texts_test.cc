// The panel's texts as plain code, without a host or an X server: every value
// of every display fitted between its arrows, Division's short forms, any
// text in a stepper, the labels in their boxes, long texts cut between
// characters, and the degree sign drawn.
#include <cairo/cairo.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "plugin/editor/panel_test_fixture.h"

namespace quorvel {
namespace {

using layout::kViews;
using layout::View;
using layout::ViewKind;

TEST(PanelTest, EveryValueOfEveryDisplayFitsBetweenItsArrowsWithAMargin) {
  int steppers = 0;
  std::vector<int> ids;
  // The kinds of display whose margins are printed.
  enum Kind { kStepperKind, kValueKind, kPresetKind, kKinds };
  const char* kindNames[kKinds] = {
      "steppers", "value displays",
      "the preset's display, every name with and without the mark"};
  for (int scale : {1, 2}) {
    // The narrowest margins of each kind: from the text's room as measured
    // and as drawn, and from what the pictures draw at the ends.
    double narrowest[kKinds] = {1e9, 1e9, 1e9};
    std::string narrowestText[kKinds];
    double narrowestDrawn[kKinds] = {1e9, 1e9, 1e9};
    double narrowestFromArrows[kKinds] = {1e9, 1e9, 1e9};
    for (int index = 0; index < layout::kViewCount; ++index) {
      const View& v = kViews[index];
      if (!showsText(v)) continue;
      const bool preset = v.parameter == layout::kPresetParameter;
      const int kind = preset                         ? kPresetKind
                       : v.kind == ViewKind::kStepper ? kStepperKind
                                                      : kValueKind;
      steppers += v.kind == ViewKind::kStepper;
      if (scale == 1) ids.push_back(v.parameter);
      StandInTarget target;
      Panel panel(kCairo, target);
      panel.setScale(scale);
      const double arrows =
          v.kind == ViewKind::kStepper ? Panel::kStepperArrowWidth : 0;
      // Device pixels from the view's left edge where the text may go.
      const double from = arrows * scale;
      const double to = (v.width - arrows) * scale;
      // And where the arrows are drawn.
      std::pair<int, int> drawn = {0, v.width * scale};
      if (v.kind == ViewKind::kStepper) {
        drawn = drawnArrows(v, scale);
        ASSERT_GT(drawn.first, 0) << "no arrows read";
        ASSERT_LT(drawn.second, v.width * scale) << "no arrows read";
        EXPECT_LE(drawn.first, from) << "an arrow drawn in the text's room";
        EXPECT_GE(drawn.second, to) << "an arrow drawn in the text's room";
      }
      std::vector<std::string> shownTexts;
      // The preset's names also with the mark of values changed since.
      for (bool modified : {false, true}) {
        if (modified && !preset) continue;
        panel.showPresetModified(modified);
        for (double value : valuesToTry(v.parameter)) {
          panel.show(v.parameter, value);
          char full[64];
          panel.fullText(index, full, sizeof full);
          const FittedText shown = panel.valueText(index);
          SCOPED_TRACE(testing::Message()
                       << "scale " << scale << ", view " << index << " \""
                       << full << "\" shown as \"" << shown.text << "\" at "
                       << shown.size);
          if (modified) {
            char name[64];
            target.text(v.parameter, value, name, sizeof name);
            EXPECT_EQ(std::string(full), name + std::string(" *"));
          }
          const Ink ink = inkOf(panel, index);
          const double margin = std::min(ink.left - from, to - ink.right);
          EXPECT_GE(margin, Panel::kTextMargin * scale - 1e-9);
          // And where the panel really draws it.
          const auto [left, right] = drawnColumns(panel, index);
          ASSERT_GE(left, 0) << "nothing drawn";
          EXPECT_GE(left, std::floor(ink.left));
          EXPECT_LE(right + 1, std::ceil(ink.right));
          if (margin < narrowest[kind]) {
            narrowest[kind] = margin;
            narrowestText[kind] = shown.text;
          }
          narrowestDrawn[kind] =
              std::min({narrowestDrawn[kind], left - from, to - (right + 1)});
          if (v.kind == ViewKind::kStepper) {
            narrowestFromArrows[kind] =
                std::min({narrowestFromArrows[kind], left - drawn.first + 0.0,
                          drawn.second - (right + 1.0)});
          }
          // The text itself where it fits, else its short form; never less
          // than the smallest letters.
          EXPECT_GE(shown.size, v.textSize * kSmallestShare - 1e-9);
          if (inkWidth(full, v.textSize) <= Panel::textRoom(v)) {
            EXPECT_STREQ(shown.text, full);
            EXPECT_EQ(shown.size, v.textSize);
          }
          // Each preset's name shows whole, mark and all, at the
          // displays' letter size.
          if (preset) {
            EXPECT_STREQ(shown.text, full);
            EXPECT_EQ(shown.size, v.textSize);
          }
          shownTexts.push_back(upper(shown.text));
        }
      }
      if (quorvel::stepCount(v.parameter) > 0) {
        // Every entry stays told apart from the others.
        std::sort(shownTexts.begin(), shownTexts.end());
        EXPECT_EQ(std::adjacent_find(shownTexts.begin(), shownTexts.end()),
                  shownTexts.end())
            << "two entries of view " << index << " look the same";
      }
    }
    // Not checked: the figures, printed.
    for (int kind : {kStepperKind, kPresetKind}) {
      std::printf(
          "scale %d, %s: narrowest margin from the arrow areas %.2f px "
          "(\"%s\"), %.0f px as drawn; %.0f px from the arrows as drawn\n",
          scale, kindNames[kind], narrowest[kind], narrowestText[kind].c_str(),
          narrowestDrawn[kind], narrowestFromArrows[kind]);
    }
    std::printf(
        "scale %d, %s: narrowest margin from the edges %.2f px "
        "(\"%s\"), %.0f px as drawn\n",
        scale, kindNames[kValueKind], narrowest[kValueKind],
        narrowestText[kValueKind].c_str(), narrowestDrawn[kValueKind]);
  }
  EXPECT_GT(steppers, 0) << "no stepper on the panel";
  // Every parameter the panel shows as text was tried, the shapes' and the
  // presets' among them.
  for (int id : {kRateId, kDepthId, kDivisionId, kShapeId, kSmoothingId,
                 kSpreadId, kOffsetId, kPresetId}) {
    EXPECT_NE(std::find(ids.begin(), ids.end(), id), ids.end())
        << "no display shows parameter " << id;
  }
}

TEST(PanelTest, DivisionShowsItsShortFormsWhereTheNamesAreTooLong) {
  // Division's note values as the panel shows them: the dotted and triplet
  // ones short.
  struct Case {
    int entry;
    const char* name;  // the parameter's text
    const char* shown;
  };
  const Case cases[] = {{0, "1/1", "1/1"},
                        {1, "1/2 dotted", "1/2 d"},
                        {2, "1/2", "1/2"},
                        {3, "1/2 triplet", "1/2 t"},
                        {4, "1/4 dotted", "1/4 d"},
                        {6, "1/4 triplet", "1/4 t"},
                        {8, "1/8", "1/8"},
                        {10, "1/16 dotted", "1/16 d"},
                        {12, "1/16 triplet", "1/16 t"},
                        {13, "1/32", "1/32"}};
  int index = -1;
  for (int i = 0; i < layout::kViewCount; ++i) {
    if (kViews[i].kind == ViewKind::kStepper &&
        kViews[i].parameter == kDivisionId) {
      index = i;
    }
  }
  ASSERT_GE(index, 0);
  StandInTarget target;
  Panel panel(kCairo, target);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const double value = static_cast<double>(c.entry) / (kDivisionCount - 1);
    panel.show(kDivisionId, value);
    const FittedText shown = panel.valueText(index);
    EXPECT_EQ(upper(shown.text), upper(c.shown));
    EXPECT_EQ(shown.size, kViews[index].textSize);
    // The parameter's own text stays whole.
    char full[64];
    target.text(kDivisionId, value, full, sizeof full);
    EXPECT_STREQ(full, c.name);
  }
}

TEST(PanelTest, AnyTextFitsAStepper) {
  const std::string texts[] = {
      "",
      "X",
      "Sine",
      "Saw down",
      "1/16 triplet",
      "A very long preset name of many words",
      std::string(63, 'W'),
      "Wide   spaces  ",
      "Ramp Down",
      "90\xC2\xB0",
      // 31 degree signs, 62 bytes; and letters the panel has no glyph for.
      [] {
        std::string signs;
        for (int i = 0; i < 31; ++i) signs += "\xC2\xB0";
        return signs;
      }(),
      "\xC3\x9C"
      "ber sanft \xC3\xBC"
      "ber alles",
  };
  // Every stepper, the preset's with and without the mark of values
  // changed since it was chosen.
  std::vector<int> steppers;
  for (int i = 0; i < layout::kViewCount; ++i) {
    if (kViews[i].kind == ViewKind::kStepper) steppers.push_back(i);
  }
  ASSERT_FALSE(steppers.empty());
  for (int index : steppers) {
    const View& v = kViews[index];
    for (bool modified : {false, true}) {
      if (modified && v.parameter != layout::kPresetParameter) continue;
      for (int scale : {1, 2}) {
        for (const std::string& text : texts) {
          SCOPED_TRACE(testing::Message()
                       << "view " << index << (modified ? " marked" : "")
                       << ", scale " << scale << " \"" << text << "\"");
          StandInTarget target;
          target.replaceText(v.parameter, text);
          Panel panel(kCairo, target);
          panel.setScale(scale);
          panel.showPresetModified(modified);
          const FittedText shown = panel.valueText(index);
          const Ink ink = inkOf(panel, index);
          EXPECT_GE(
              ink.left,
              (Panel::kStepperArrowWidth + Panel::kTextMargin) * scale - 1e-9);
          EXPECT_LE(ink.right,
                    (v.width - Panel::kStepperArrowWidth - Panel::kTextMargin) *
                            scale +
                        1e-9);
          EXPECT_GE(shown.size, v.textSize * kSmallestShare - 1e-9);
          // Something shows of every text that has something to show, cut
          // between its characters; and the mark, whatever the text.
          const bool blank = text.find_first_not_of(' ') == std::string::npos;
          EXPECT_EQ(shown.text[0] == '\0', blank && !modified);
          EXPECT_TRUE(wellFormed(shown.text)) << shown.text;
          if (modified) {
            EXPECT_NE(std::strchr(shown.text, '*'), nullptr) << shown.text;
          }
        }
      }
    }
  }
}

TEST(PanelTest, EveryLabelFitsItsBox) {
  // Labels are drawn at their own size, not fitted: their ink must fit.
  int labels = 0;
  double narrowest = 1e9;
  std::string narrowestText;
  for (const View& v : kViews) {
    if (v.kind != ViewKind::kLabel) continue;
    ++labels;
    SCOPED_TRACE(v.text);
    const double margin = (v.width - inkWidth(v.text, v.textSize)) / 2;
    EXPECT_GE(margin, 0.0);
    EXPECT_LE(v.textSize + lineWidth(v.textSize), v.height + 2.0);
    if (margin < narrowest) {
      narrowest = margin;
      narrowestText = v.text;
    }
  }
  EXPECT_GT(labels, 0);
  std::printf("labels: narrowest margin %.2f units (\"%s\")\n", narrowest,
              narrowestText.c_str());
}

TEST(PanelTest, LongTextsAreCutBetweenTheirCharacters) {
  // Texts longer than a fitted text holds (63 bytes), of characters of
  // two and three bytes, fitted with room to spare, in narrow room (cut
  // and dotted), and as their short forms.
  std::string euros = "A", degrees = "AB", words = "A";
  for (int i = 0; i < 40; ++i) euros += "\xE2\x82\xAC";
  for (int i = 0; i < 40; ++i) degrees += "\xC2\xB0";
  for (int i = 0; i < 30; ++i) words += " \xE2\x82\xAC\xC2\xB0";
  for (const std::string& text : {euros, degrees, words}) {
    for (double room : {1e6, 60.0, 20.0}) {
      SCOPED_TRACE(testing::Message() << text << " in " << room);
      const FittedText fitted = fitText(text.c_str(), 10, room);
      EXPECT_TRUE(wellFormed(fitted.text)) << fitted.text;
      EXPECT_LE(std::strlen(fitted.text), 63u);
      EXPECT_GT(std::strlen(fitted.text), 0u);
    }
  }
}

// Device pixels `text` inks when drawn alone at letter size 10, scale 1.
int inkedPixels(const char* text) {
  cairo_surface_t* surface =
      cairo_image_surface_create(CAIRO_FORMAT_RGB24, 80, 20);
  cairo_t* cr = cairo_create(surface);
  cairo_set_source_rgb(cr, 1, 1, 1);
  drawText(kCairo, cr, text, 40, 10, 10);
  cairo_destroy(cr);
  cairo_surface_flush(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  int inked = 0;
  for (int y = 0; y < 20; ++y) {
    for (int x = 0; x < 80; ++x) {
      inked += (reinterpret_cast<const std::uint32_t*>(data + y * stride)[x] &
                0xFFFFFF) != 0;
    }
  }
  cairo_surface_destroy(surface);
  return inked;
}

TEST(PanelTest, TheDegreeSignReachesThePanelAndIsDrawn) {
  // The texts come as UTF-8, the degree sign whole.
  const int spread = viewOf(ViewKind::kValue, kSpreadId);
  const int offset = viewOf(ViewKind::kValue, kOffsetId);
  ASSERT_GE(spread, 0);
  ASSERT_GE(offset, 0);
  StandInTarget target;
  Panel panel(kCairo, target);
  panel.show(kSpreadId, 0.5);
  panel.show(kOffsetId, 1.0);
  EXPECT_STREQ(panel.valueText(spread).text, "90\xC2\xB0");
  EXPECT_STREQ(panel.valueText(offset).text, "360\xC2\xB0");
  // It has a glyph, narrow, which the letters it lacks have not.
  EXPECT_GT(inkedPixels("\xC2\xB0"), 4);
  EXPECT_EQ(inkedPixels("\xC3\xA9"), 0);  // an e with an accent
  EXPECT_GT(inkWidth("90\xC2\xB0", 10), inkWidth("90", 10));
  EXPECT_LT(inkWidth("90\xC2\xB0", 10), inkWidth("900", 10));
  // One character, whatever its bytes: as wide as a letter the font has
  // not, and a byte that is no UTF-8 likewise.
  EXPECT_DOUBLE_EQ(textWidth("\xC3\xA9", 10), textWidth("#", 10));
  EXPECT_DOUBLE_EQ(textWidth("\xB0", 10), textWidth("#", 10));
  // Drawn at the top of the line, after the digits.
  cairo_surface_t* surface =
      cairo_image_surface_create(CAIRO_FORMAT_RGB24, 80, 20);
  cairo_t* cr = cairo_create(surface);
  cairo_set_source_rgb(cr, 1, 1, 1);
  drawText(kCairo, cr, "\xC2\xB0", 40, 10, 10);
  cairo_destroy(cr);
  cairo_surface_flush(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  int above = 0, below = 0;
  for (int y = 0; y < 20; ++y) {
    for (int x = 0; x < 80; ++x) {
      const bool inked =
          (reinterpret_cast<const std::uint32_t*>(data + y * stride)[x] &
           0xFFFFFF) != 0;
      (y < 10 ? above : below) += inked;
    }
  }
  cairo_surface_destroy(surface);
  EXPECT_GT(above, 4);
  EXPECT_EQ(below, 0);
}

}  // namespace
}  // namespace quorvel
