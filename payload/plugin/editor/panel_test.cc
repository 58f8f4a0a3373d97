// The panel as plain code, without a host or an X server: the texts of its
// displays fitted between their arrows, the Bypass area, and the meter
// against the dB scale drawn beside it. cairo is linked, not loaded, and
// values and texts come from the plug-in's own parameter table.
#include "plugin/editor/panel.h"

#include <cairo/cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "plugin/editor/stroke_font.h"
#include "plugin/parameter_text.h"
#include "plugin/parameters.h"

namespace quorvel {
namespace {

using layout::kViews;
using layout::View;
using layout::ViewKind;

// cairo's functions as the editor's table has them, from the linked library.
CairoFunctions linkedCairo() {
  CairoFunctions f;
  f.imageSurfaceCreate = &cairo_image_surface_create;
  f.imageSurfaceCreateFromPng = &cairo_image_surface_create_from_png;
  f.imageSurfaceGetWidth = &cairo_image_surface_get_width;
  f.imageSurfaceGetHeight = &cairo_image_surface_get_height;
  f.xcbSurfaceCreate = &cairo_xcb_surface_create;
  f.xcbSurfaceSetSize = &cairo_xcb_surface_set_size;
  f.surfaceCreateForRectangle = &cairo_surface_create_for_rectangle;
  f.surfaceStatus = &cairo_surface_status;
  f.surfaceFlush = &cairo_surface_flush;
  f.surfaceGetDevice = &cairo_surface_get_device;
  f.surfaceDestroy = &cairo_surface_destroy;
  f.deviceFinish = &cairo_device_finish;
  f.create = &cairo_create;
  f.destroy = &cairo_destroy;
  f.status = &cairo_status;
  f.save = &cairo_save;
  f.restore = &cairo_restore;
  f.translate = &cairo_translate;
  f.scale = &cairo_scale;
  f.rotate = &cairo_rotate;
  f.newPath = &cairo_new_path;
  f.moveTo = &cairo_move_to;
  f.lineTo = &cairo_line_to;
  f.arc = &cairo_arc;
  f.closePath = &cairo_close_path;
  f.rectangle = &cairo_rectangle;
  f.clip = &cairo_clip;
  f.fill = &cairo_fill;
  f.paint = &cairo_paint;
  f.stroke = &cairo_stroke;
  f.setSourceRgb = &cairo_set_source_rgb;
  f.setSourceSurface = &cairo_set_source_surface;
  f.setOperator = &cairo_set_operator;
  f.setLineWidth = &cairo_set_line_width;
  f.setLineCap = &cairo_set_line_cap;
  f.setLineJoin = &cairo_set_line_join;
  return f;
}

const CairoFunctions kCairo = linkedCairo();

// The controller's part for the panel, as a stand-in: values, texts, steps
// and snapping from the plug-in's parameter table, a text of the test's own in
// place of one parameter's, and every edit recorded.
class StandInTarget : public EditTarget {
 public:
  struct Edit {
    char kind;  // 'b'egin, 'p'erform, 'e'nd
    int id;
    double value;
  };

  double value(int id) override { return values_[id]; }
  void text(int id, double normalized, char* text, int size) override {
    if (id == textId_) {
      std::snprintf(text, size, "%s", text_.c_str());
      return;
    }
    vst3::String128 wide;
    int n = 0;
    if (format(id, normalized, wide)) {
      for (; wide[n] != 0 && n < size - 1; ++n) {
        text[n] = static_cast<char>(wide[n]);
      }
    }
    text[n] = '\0';
  }
  double defaultValue(int id) override {
    vst3::ParameterInfo info;
    return describe(id, info) ? info.defaultNormalizedValue : 0.0;
  }
  int stepCount(int id) override { return quorvel::stepCount(id); }
  double snap(int id, double normalized) override {
    return toNormalized(id, snapPlain(id, toPlain(id, normalized)));
  }
  void beginEdit(int id) override { edits_.push_back({'b', id, 0.0}); }
  void performEdit(int id, double normalized) override {
    values_[id] = normalized;
    edits_.push_back({'p', id, normalized});
  }
  void endEdit(int id) override { edits_.push_back({'e', id, 0.0}); }
  bool presetModified() override { return false; }
  void idle() override {}

  // Parameter `id` shows `text`, whatever its value.
  void replaceText(int id, const std::string& text) {
    textId_ = id;
    text_ = text;
  }
  std::vector<Edit>& edits() { return edits_; }

 private:
  double values_[kIdLimit] = {};
  int textId_ = -1;
  std::string text_;
  std::vector<Edit> edits_;
};

// `text` in upper case, as the panel's letters draw it.
std::string upper(const char* text) {
  std::string s = text;
  for (char& c : s) c = static_cast<char>(std::toupper(c));
  return s;
}

// The ink of the text a view shows, in device pixels from the view's left
// edge.
struct Ink {
  double left;
  double right;
};

Ink inkOf(const Panel& panel, int index) {
  const View& v = kViews[index];
  const FittedText shown = panel.valueText(index);
  const double ink = inkWidth(shown.text, shown.size);
  return {(v.width - ink) / 2 * panel.scale(),
          (v.width + ink) / 2 * panel.scale()};
}

// The columns of a view where its value's text is drawn, from the panel
// drawn without pictures (each a plain shape of one colour), in device
// pixels from the view's left edge; {-1, -1} when none is.
std::pair<int, int> drawnColumns(const Panel& panel, int index) {
  const View& v = kViews[index];
  const int s = panel.scale();
  cairo_surface_t* surface = cairo_image_surface_create(
      CAIRO_FORMAT_RGB24, panel.width(), panel.height());
  cairo_t* cr = cairo_create(surface);
  Pictures none(kCairo);
  panel.draw(cr, none, {v.x * s, v.y * s, v.width * s, v.height * s});
  cairo_destroy(cr);
  cairo_surface_flush(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  const auto at = [&](int x, int y) {
    return reinterpret_cast<const std::uint32_t*>(data + y * stride)[x] &
           0xFFFFFF;
  };
  const std::uint32_t plain = at(v.x * s, v.y * s);
  int left = -1, right = -1;
  for (int x = 0; x < v.width * s; ++x) {
    for (int y = 0; y < v.height * s; ++y) {
      if (at(v.x * s + x, v.y * s + y) == plain) continue;
      if (left < 0) left = x;
      right = x;
      break;
    }
  }
  cairo_surface_destroy(surface);
  return {left, right};
}

// A member of the tar archive `archive`; empty when it has none.
std::string tarMember(const std::string& archive, const std::string& name) {
  for (std::size_t at = 0; at + 512 <= archive.size();) {
    const char* header = archive.data() + at;
    if (header[0] == '\0') break;
    const std::string member(header, strnlen(header, 100));
    const std::size_t size = std::strtoul(
        std::string(header + 124, strnlen(header + 124, 12)).c_str(), nullptr,
        8);
    if (member == name) return archive.substr(at + 512, size);
    at += 512 + (size + 511) / 512 * 512;
  }
  return "";
}

std::string readArchive() {
  std::ifstream in(QUORVEL_ARCHIVE, std::ios::binary);
  std::ostringstream data;
  data << in.rdbuf();
  return data.str();
}

// The alpha of every pixel of a picture of the bundle at `scale`, read from
// the committed archive's PNG file with cairo; empty when it cannot be read.
struct Alpha {
  int width = 0;
  int height = 0;
  std::vector<unsigned> values;
  unsigned at(int x, int y) const { return values[y * width + x]; }
};

Alpha pictureAlpha(layout::Picture picture, int scale) {
  static const std::string archive = readArchive();
  const std::string png =
      tarMember(archive, std::string("./Contents/Resources/") +
                             layout::kPictureFiles[picture].name +
                             (scale == 2 ? "_2x" : "") + ".png");
  struct Reading {
    const std::string& data;
    std::size_t at;
  } reading{png, 0};
  cairo_surface_t* surface = cairo_image_surface_create_from_png_stream(
      [](void* closure, unsigned char* out, unsigned int length) {
        auto* r = static_cast<Reading*>(closure);
        if (r->at + length > r->data.size()) return CAIRO_STATUS_READ_ERROR;
        std::memcpy(out, r->data.data() + r->at, length);
        r->at += length;
        return CAIRO_STATUS_SUCCESS;
      },
      &reading);
  Alpha alpha;
  if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS) {
    cairo_surface_flush(surface);
    alpha.width = cairo_image_surface_get_width(surface);
    alpha.height = cairo_image_surface_get_height(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    for (int y = 0; y < alpha.height; ++y) {
      const auto* row =
          reinterpret_cast<const std::uint32_t*>(data + y * stride);
      for (int x = 0; x < alpha.width; ++x) {
        alpha.values.push_back(row[x] >> 24);
      }
    }
  }
  cairo_surface_destroy(surface);
  return alpha;
}

// Rows of the tick marks of the meter's scale at `scale`, in device pixels
// from the picture's top: where the alpha of its rightmost column, which
// every tick reaches, is centred in each run.
std::vector<double> tickRows(int scale) {
  const Alpha picture = pictureAlpha(layout::kMeterScale, scale);
  std::vector<double> rows;
  double weight = 0, sum = 0;
  for (int y = 0; y <= picture.height; ++y) {
    const unsigned alpha =
        y == picture.height ? 0 : picture.at(picture.width - 1, y);
    if (alpha > 0) {
      weight += alpha;
      sum += alpha * (y + 0.5);
    } else if (weight > 0) {
      rows.push_back(sum / weight);
      weight = sum = 0;
    }
  }
  return rows;
}

// Where a stepper's arrows are drawn, at `scale`: the first column after
// the left one and the first column of the right one, in device pixels
// from the picture's left edge.
std::pair<int, int> drawnArrows(layout::Picture picture, int scale) {
  const Alpha arrows = pictureAlpha(picture, scale);
  int leftEnd = 0, rightStart = arrows.width;
  for (int x = 0; x < arrows.width; ++x) {
    for (int y = 0; y < arrows.height; ++y) {
      if (arrows.at(x, y) == 0) continue;
      if (x < arrows.width / 2) leftEnd = std::max(leftEnd, x + 1);
      if (x >= arrows.width / 2) rightStart = std::min(rightStart, x);
    }
  }
  return {leftEnd, rightStart};
}

// Views showing a value as text: displays and steppers.
bool showsText(const View& v) {
  return v.kind == ViewKind::kValue || v.kind == ViewKind::kStepper;
}

// The values a view's parameter is tried at: every entry of a list, or 101
// points across a continuous range.
std::vector<double> valuesToTry(int id) {
  const int steps = quorvel::stepCount(id);
  std::vector<double> values;
  const int count = steps > 0 ? steps : 100;
  for (int i = 0; i <= count; ++i) {
    values.push_back(static_cast<double>(i) / count);
  }
  return values;
}

TEST(PanelTest, EveryValueOfEveryDisplayFitsBetweenItsArrowsWithAMargin) {
  int steppers = 0;
  for (int scale : {1, 2}) {
    double narrowest = 1e9;
    std::string narrowestText;
    double narrowestDrawn = 1e9;
    double narrowestFromArrows = 1e9;
    for (int index = 0; index < layout::kViewCount; ++index) {
      const View& v = kViews[index];
      if (!showsText(v)) continue;
      steppers += v.kind == ViewKind::kStepper;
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
        drawn = drawnArrows(v.pictures[1], scale);
        ASSERT_GT(drawn.first, 0) << "no arrows read";
        ASSERT_LT(drawn.second, v.width * scale) << "no arrows read";
        EXPECT_LE(drawn.first, from) << "an arrow drawn in the text's room";
        EXPECT_GE(drawn.second, to) << "an arrow drawn in the text's room";
      }
      std::vector<std::string> shownTexts;
      for (double value : valuesToTry(v.parameter)) {
        panel.show(v.parameter, value);
        char full[64];
        target.text(v.parameter, value, full, sizeof full);
        const FittedText shown = panel.valueText(index);
        SCOPED_TRACE(testing::Message()
                     << "scale " << scale << ", view " << index << " \"" << full
                     << "\" shown as \"" << shown.text << "\" at "
                     << shown.size);
        const Ink ink = inkOf(panel, index);
        const double margin = std::min(ink.left - from, to - ink.right);
        EXPECT_GE(margin, Panel::kTextMargin * scale - 1e-9);
        // And where the panel really draws it.
        const auto [left, right] = drawnColumns(panel, index);
        ASSERT_GE(left, 0) << "nothing drawn";
        EXPECT_GE(left, std::floor(ink.left));
        EXPECT_LE(right + 1, std::ceil(ink.right));
        if (v.kind == ViewKind::kStepper) {
          if (margin < narrowest) {
            narrowest = margin;
            narrowestText = shown.text;
          }
          narrowestDrawn =
              std::min({narrowestDrawn, left - from, to - (right + 1)});
          narrowestFromArrows =
              std::min({narrowestFromArrows, left - drawn.first + 0.0,
                        drawn.second - (right + 1.0)});
        }
        // The text itself where it fits, else its short form; never less
        // than the smallest letters.
        EXPECT_GE(shown.size, v.textSize * kSmallestShare - 1e-9);
        if (inkWidth(full, v.textSize) <= Panel::textRoom(v)) {
          EXPECT_STREQ(shown.text, full);
          EXPECT_EQ(shown.size, v.textSize);
        }
        shownTexts.push_back(upper(shown.text));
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
    std::printf(
        "scale %d, steppers: narrowest margin from the arrow areas %.2f px "
        "(\"%s\"), %.0f px as drawn; %.0f px from the arrows as drawn\n",
        scale, narrowest, narrowestText.c_str(), narrowestDrawn,
        narrowestFromArrows);
  }
  EXPECT_GT(steppers, 0) << "no stepper on the panel";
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
  };
  int index = -1;
  for (int i = 0; i < layout::kViewCount; ++i) {
    if (kViews[i].kind == ViewKind::kStepper) index = i;
  }
  ASSERT_GE(index, 0);
  const View& v = kViews[index];
  for (int scale : {1, 2}) {
    for (const std::string& text : texts) {
      SCOPED_TRACE(testing::Message()
                   << "scale " << scale << " \"" << text << "\"");
      StandInTarget target;
      target.replaceText(v.parameter, text);
      Panel panel(kCairo, target);
      panel.setScale(scale);
      const FittedText shown = panel.valueText(index);
      const Ink ink = inkOf(panel, index);
      EXPECT_GE(
          ink.left,
          (Panel::kStepperArrowWidth + Panel::kTextMargin) * scale - 1e-9);
      EXPECT_LE(
          ink.right,
          (v.width - Panel::kStepperArrowWidth - Panel::kTextMargin) * scale +
              1e-9);
      EXPECT_GE(shown.size, v.textSize * kSmallestShare - 1e-9);
      // Something shows of every text that has something to show.
      const bool blank = text.find_first_not_of(' ') == std::string::npos;
      EXPECT_EQ(shown.text[0] == '\0', blank);
    }
  }
}

// The view of `kind` for parameter `id`, or -1.
int viewOf(ViewKind kind, int id) {
  for (int i = 0; i < layout::kViewCount; ++i) {
    if (kViews[i].kind == kind && kViews[i].parameter == id) return i;
  }
  return -1;
}

int labelSaying(const char* text) {
  for (int i = 0; i < layout::kViewCount; ++i) {
    if (kViews[i].kind == ViewKind::kLabel &&
        std::strcmp(kViews[i].text, text) == 0) {
      return i;
    }
  }
  return -1;
}

TEST(PanelTest, TheWordTheLedAndTheButtonAllToggleBypass) {
  const int parts[] = {labelSaying("BYPASS"), viewOf(ViewKind::kLed, kBypassId),
                       viewOf(ViewKind::kButton, kBypassId)};
  for (int part : parts) ASSERT_GE(part, 0);
  // Every point of each part, and of the gaps between them, toggles.
  int left = 10000, top = 10000, right = 0, bottom = 0;
  for (int part : parts) {
    const View& v = kViews[part];
    left = std::min(left, v.x);
    top = std::min(top, v.y);
    right = std::max(right, v.x + v.width);
    bottom = std::max(bottom, v.y + v.height);
  }
  for (int scale : {1, 2}) {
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
      EXPECT_TRUE(target.edits().empty());
    }
  }
}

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
    for (double db : {-6.0, -20.0, -40.0, 0.0, -60.0}) {
      SCOPED_TRACE(testing::Message() << db << " dB");
      StandInTarget target;
      Panel panel(kCairo, target);
      panel.setScale(scale);
      panel.showLevel(std::pow(10.0, db / 20), 0.0);
      // Where the scale says the level is, and the top of what is lit, in
      // device pixels from the panel's top.
      const double step = -db / 6;
      const int below = std::min(static_cast<int>(step), 9);
      const double marked = ticks.y * scale + rows[below] +
                            (step - below) * (rows[below + 1] - rows[below]);
      const double litTop = (m.y + m.height) * scale - panel.meterPixels();
      EXPECT_NEAR(litTop, marked, scale)
          << panel.meterPixels() << " pixels lit of " << m.height * scale;
    }
  }
}

}  // namespace
}  // namespace quorvel
