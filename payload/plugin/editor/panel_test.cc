// The panel as plain code, without a host or an X server: the texts of its
// displays fitted between their arrows and its labels in their boxes, the
// degree sign, the Bypass area and the controls' places, the meter against
// the dB scale drawn beside it, and the wave display's curves and dot as
// sampled through the panel's target. cairo is linked, not loaded, and
// values and texts come from the plug-in's own parameter table, the curves
// from its shapes.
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
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "plugin/editor/stroke_font.h"
#include "plugin/engine/shape.h"
#include "plugin/parameter_text.h"
#include "plugin/parameters.h"
#include "plugin/presets.h"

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

// `wide` (UTF-16, characters below U+0800) as UTF-8 into `text` of `size`
// bytes.
void toUtf8(const vst3::char16* wide, char* text, int size) {
  int n = 0;
  for (; *wide != 0; ++wide) {
    if (*wide < 0x80) {
      if (n + 1 > size - 1) break;
      text[n++] = static_cast<char>(*wide);
    } else {
      if (n + 2 > size - 1) break;
      text[n++] = static_cast<char>(0xC0 | *wide >> 6);
      text[n++] = static_cast<char>(0x80 | (*wide & 0x3F));
    }
  }
  text[n] = '\0';
}

// The controller's part for the panel, as a stand-in: values, texts, steps
// and snapping from the plug-in's parameter table, a text of the test's own in
// place of one parameter's, the wave's gains from the plug-in's shapes
// (edges as at 4 Hz, Random's levels 0.8 then 0.3), the factory presets (an
// edit of the preset sets every saved value to the preset's, and the values
// differ from it as the plug-in's presetModified says), and every edit
// recorded.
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
    text[0] = '\0';
    if (format(id, normalized, wide)) toUtf8(wide, text, size);
  }
  double defaultValue(int id) override {
    vst3::ParameterInfo info;
    return describe(id, info) ? info.defaultNormalizedValue : 0.0;
  }
  int stepCount(int id) override { return quorvel::stepCount(id); }
  double snap(int id, double normalized) override {
    return toNormalized(id, snapPlain(id, toPlain(id, normalized)));
  }
  double gainAt(int channel, double phase) override {
    ++gainsAsked_;
    double at = phase + toPlain(kOffsetId, values_[kOffsetId]) / 360;
    if (channel == 1) at += toPlain(kSpreadId, values_[kSpreadId]) / 360;
    const int cycle = static_cast<int>(std::floor(at));
    return shapeGain(
        static_cast<Shape>(toPlain(kShapeId, values_[kShapeId])), at - cycle,
        values_[kDepthId], edgeWidth(values_[kSmoothingId], 4.0),
        cycle % 2 == 0 ? 0.8 : 0.3, cycle % 2 == 0 ? 0.3 : 0.8);
  }
  double cyclePhase(double position) override {
    const double phase = position - values_[kOffsetId];
    return phase - std::floor(phase);
  }
  void beginEdit(int id) override { edits_.push_back({'b', id, 0.0}); }
  void performEdit(int id, double normalized) override {
    set(id, normalized);
    edits_.push_back({'p', id, normalized});
  }
  void endEdit(int id) override { edits_.push_back({'e', id, 0.0}); }
  bool presetModified() override {
    Settings settings;
    for (ParamId id : kSavedIds) settings.plain[id] = toPlain(id, values_[id]);
    settings.preset = presetIndexOf(toPlain(kPresetId, values_[kPresetId]));
    return quorvel::presetModified(settings);
  }
  void idle() override {}

  // Sets parameter `id` as a host would, unseen by the panel until it
  // refreshes; the preset sets every saved value to its own.
  void set(int id, double normalized) {
    values_[id] = normalized;
    if (id != kPresetId) return;
    const Settings chosen =
        presetSettings(presetIndexOf(toPlain(kPresetId, normalized)));
    for (ParamId saved : kSavedIds) {
      values_[saved] = toNormalized(saved, chosen.plain[saved]);
    }
  }
  int gainsAsked() const { return gainsAsked_; }

  // Parameter `id` shows `text`, whatever its value.
  void replaceText(int id, const std::string& text) {
    textId_ = id;
    text_ = text;
  }
  std::vector<Edit>& edits() { return edits_; }

 private:
  double values_[kIdLimit] = {};
  int gainsAsked_ = 0;
  int textId_ = -1;
  std::string text_;
  std::vector<Edit> edits_;
};

// `text` in upper case, as the panel's letters draw it.
std::string upper(const char* text) {
  std::string s = text;
  for (char& c : s) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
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

// Every pixel of a picture of the bundle at `scale`, as cairo reads the
// committed archive's PNG file (0xAARRGGBB, premultiplied); empty when it
// cannot be read.
struct PictureImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;
  std::uint32_t pixel(int x, int y) const { return pixels[y * width + x]; }
  unsigned at(int x, int y) const { return pixel(x, y) >> 24; }  // alpha
};

PictureImage pictureImage(layout::Picture picture, int scale) {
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
  PictureImage image;
  if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS) {
    cairo_surface_flush(surface);
    image.width = cairo_image_surface_get_width(surface);
    image.height = cairo_image_surface_get_height(surface);
    const bool opaque =
        cairo_image_surface_get_format(surface) == CAIRO_FORMAT_RGB24;
    const int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    for (int y = 0; y < image.height; ++y) {
      const auto* row =
          reinterpret_cast<const std::uint32_t*>(data + y * stride);
      for (int x = 0; x < image.width; ++x) {
        image.pixels.push_back(opaque ? row[x] | 0xFF000000u : row[x]);
      }
    }
  }
  cairo_surface_destroy(surface);
  return image;
}

// Rows of the tick marks of the meter's scale at `scale`, in device pixels
// from the picture's top: where the alpha of its rightmost column, which
// every tick reaches, is centred in each run.
std::vector<double> tickRows(int scale) {
  const PictureImage picture = pictureImage(layout::kMeterScale, scale);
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
// from the view's left edge. They are its arrows picture's, or, for a
// stepper with no pictures of its own (the preset's), drawn into the
// picture of the view it lies on (the header): there the arrows are the
// only pixels with more red than blue, where the glass, its border and the
// header's strip all have less.
std::pair<int, int> drawnArrows(const View& v, int scale) {
  PictureImage picture;
  int left = 0, top = 0;
  std::function<bool(int, int)> inked;
  if (v.pictures[1] != layout::kNoPicture) {
    picture = pictureImage(v.pictures[1], scale);
    inked = [&](int x, int y) { return picture.at(x, y) > 0; };
  } else {
    for (const View& under : kViews) {
      if (under.kind == ViewKind::kPicture && under.x <= v.x &&
          under.y <= v.y && under.x + under.width >= v.x + v.width &&
          under.y + under.height >= v.y + v.height) {
        picture = pictureImage(under.pictures[0], scale);
        left = (v.x - under.x) * scale;
        top = (v.y - under.y) * scale;
      }
    }
    inked = [&](int x, int y) {
      const std::uint32_t p = picture.pixel(left + x, top + y);
      return (p >> 16 & 255) > (p & 255);
    };
  }
  const int width = v.width * scale;
  const int height = v.height * scale;
  if (picture.width < left + width || picture.height < top + height) {
    return {0, width};
  }
  int leftEnd = 0, rightStart = width;
  for (int x = 0; x < width; ++x) {
    for (int y = 0; y < height; ++y) {
      if (!inked(x, y)) continue;
      if (x < width / 2) leftEnd = std::max(leftEnd, x + 1);
      if (x >= width / 2) rightStart = std::min(rightStart, x);
    }
  }
  return {leftEnd, rightStart};
}

// Views showing a value as text: displays and steppers.
bool showsText(const View& v) {
  return v.kind == ViewKind::kValue || v.kind == ViewKind::kStepper;
}

// The values a view's parameter is tried at: every entry of a list, every
// value the text shows of a range it shows in at most 400 steps (Smoothing
// in whole percent, Spread and Offset in whole degrees), else 101 points
// across the range.
std::vector<double> valuesToTry(int id) {
  const int steps = quorvel::stepCount(id);
  const Param& p = param(id);
  const double shown = (p.max - p.min) * std::pow(10.0, p.decimals);
  std::vector<double> values;
  const int count = steps > 0      ? steps
                    : shown <= 400 ? static_cast<int>(std::lround(shown))
                                   : 100;
  for (int i = 0; i <= count; ++i) {
    values.push_back(static_cast<double>(i) / count);
  }
  return values;
}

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

// Whether `text` is well-formed UTF-8: no character cut.
bool wellFormed(const char* text) {
  for (const unsigned char* c = reinterpret_cast<const unsigned char*>(text);
       *c != 0;) {
    const int count = *c < 0x80 ? 1 : *c >= 0xF0 ? 4 : *c >= 0xE0 ? 3 : 2;
    if ((*c & 0xC0) == 0x80) return false;
    for (int i = 1; i < count; ++i) {
      if ((c[i] & 0xC0) != 0x80) return false;
    }
    c += count;
  }
  return true;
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
      "\xC3\x9C" "ber sanft \xC3\xBC" "ber alles",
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
    // input, and lies under nothing that does.
    for (int index : views) {
      ASSERT_GE(index, 0);
      const View& v = kViews[index];
      for (int y = v.y; y < v.y + v.height; y += 3) {
        for (int x = v.x; x < v.x + v.width; x += 3) {
          SCOPED_TRACE(testing::Message() << "scale " << scale << ", view "
                                          << index << " at " << x << ", "
                                          << y);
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
    const Gesture gestures[] = {
        {"Shape's left arrow at Sine stays", s, 6, 12, Button::kLeft, false,
         kShapeId, 0.0},
        {"Shape's right arrow", s, s.width - 6, 12, Button::kLeft, false,
         kShapeId, 0.2},
        {"Shape's middle", s, s.width / 2, 12, Button::kLeft, false, kShapeId,
         0.4},
        {"wheel up on Shape", s, s.width / 2, 12, Button::kWheelUp, false,
         kShapeId, 0.6},
        {"wheel up on Shape again", s, 30, 12, Button::kWheelUp, false,
         kShapeId, 0.8},
        {"Shape's right arrow to Random", s, s.width - 6, 12, Button::kLeft,
         false, kShapeId, 1.0},
        {"Shape's right arrow at Random stays", s, s.width - 6, 12,
         Button::kLeft, false, kShapeId, 1.0},
        {"Shape's middle at Random goes round to Sine", s, s.width / 2, 12,
         Button::kLeft, false, kShapeId, 0.0},
        {"wheel up on Spread: 1.8 degrees, shown as 2", spread, 48, 48,
         Button::kWheelUp, false, kSpreadId, 2.0 / 180},
        {"wheel up on Spread with Shift: 0.18 degrees more, as 2 still",
         spread, 48, 48, Button::kWheelUp, true, kSpreadId, 2.0 / 180},
        {"wheel up on Offset: 3.6 degrees, as 4", offset, 48, 48,
         Button::kWheelUp, false, kOffsetId, 4.0 / 360},
        {"wheel up on Smoothing: 1 %", smoothing, 48, 48, Button::kWheelUp,
         false, kSmoothingId, 0.01},
        {"wheel down on Smoothing with Shift: 0.9 %, as 1 %", smoothing, 48,
         48, Button::kWheelDown, true, kSmoothingId, 0.01},
    };
    std::uint32_t time = 0;
    for (const Gesture& g : gestures) {
      SCOPED_TRACE(testing::Message() << "scale " << scale << ", " << g.name);
      target.edits().clear();
      time += 1000;
      panel.press((g.view.x + g.x) * scale, (g.view.y + g.y) * scale, g.button,
                  g.shift, time);
      panel.release(g.button);
      const std::vector<StandInTarget::Edit>& edits = target.edits();
      ASSERT_EQ(edits.size(), 3u);
      EXPECT_EQ(edits[0].kind, 'b');
      EXPECT_EQ(edits[1].kind, 'p');
      EXPECT_EQ(edits[2].kind, 'e');
      for (const auto& e : edits) EXPECT_EQ(e.id, g.id);
      EXPECT_NEAR(edits[1].value, g.value, 1e-12);
      EXPECT_EQ(panel.shown(g.id), edits[1].value);
    }
    // A drag on Offset, 40 units up: 72 degrees, in whole degrees on the
    // way; then a double-click for its default.
    target.edits().clear();
    const int cx = (offset.x + 48) * scale, cy = (offset.y + 48) * scale;
    time += 1000;
    panel.press(cx, cy, Button::kLeft, false, time);
    for (int step = 1; step <= 40; ++step) {
      panel.motion(cx, cy - step * scale, false);
    }
    panel.release(Button::kLeft);
    const std::vector<StandInTarget::Edit>& edits = target.edits();
    ASSERT_GE(edits.size(), 3u);
    EXPECT_EQ(edits.front().kind, 'b');
    EXPECT_EQ(edits.back().kind, 'e');
    for (std::size_t i = 1; i + 1 < edits.size(); ++i) {
      const double degrees = edits[i].value * 360;
      EXPECT_NEAR(degrees, std::round(degrees), 1e-9) << i;
    }
    EXPECT_NEAR(panel.shown(kOffsetId), (4.0 + 72) / 360, 1e-12);
    target.edits().clear();
    time += 1000;
    for (int click = 0; click < 2; ++click) {
      panel.press(cx, cy, Button::kLeft, false, time + click * 100);
      panel.release(Button::kLeft);
    }
    ASSERT_GE(target.edits().size(), 3u);
    EXPECT_EQ(panel.shown(kOffsetId), 0.0);
  }
}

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
        // Entry i of the 16 at i / 15, exactly.
        EXPECT_EQ(edits[1].value, step.chosen / 15.0);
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
      {"Rate, which a sine's curve does not follow", {{kRateId, 0.9}}, false,
       false},
      {"Bypass, likewise", {{kBypassId, 1.0}}, false, false},
      {"Square", {{kShapeId, 0.4}}, true, false},
      {"Smoothing 50 %", {{kSmoothingId, 0.5}}, true, false},
      {"Spread 90 degrees: two curves", {{kSpreadId, 0.5}}, true, true},
      {"Offset 45 degrees", {{kOffsetId, 0.125}}, true, true},
      {"Random", {{kShapeId, 1.0}}, true, true},
      {"Depth 0: the curves flat, and one", {{kDepthId, 0.0}}, true, false},
      {"Depth 30 %, Ramp Up", {{kDepthId, 0.3}, {kShapeId, 0.6}}, true, true},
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
      double phase;   // where the dot goes on the display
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
                                std::max(was.y + was.height,
                                         is.y + is.height) -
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
    target.set(kShapeId, 0.4);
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
