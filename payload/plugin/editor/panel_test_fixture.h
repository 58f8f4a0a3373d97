// What the panel's tests share: cairo linked rather than loaded, a stand-in
// for the controller, and ways to read back what the panel draws and what
// the bundle's pictures hold.
#ifndef QUORVEL_PLUGIN_EDITOR_PANEL_TEST_FIXTURE_H_
#define QUORVEL_PLUGIN_EDITOR_PANEL_TEST_FIXTURE_H_

#include <cairo/cairo.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "plugin/editor/panel.h"
#include "plugin/engine/shape.h"
#include "plugin/settings/parameter_text.h"
#include "plugin/settings/parameters.h"
#include "plugin/settings/presets.h"

namespace quorvel {

// cairo's functions as the editor's table has them, from the linked library.
extern const CairoFunctions kCairo;

// The controller's part for the panel, as a stand-in: values, texts, steps
// and snapping from the plug-in's parameter table, a text of the test's own in
// place of one parameter's, the wave's gains from the plug-in's shapes
// with Symmetry and the Pattern's steps (edges as at 4 Hz, Random's levels 0.8
// then 0.3), the factory presets (an edit of the preset sets every saved value
// to the preset's, and the values differ from it as the plug-in's
// presetModified says), and every edit recorded.
class StandInTarget : public EditTarget {
 public:
  struct Edit {
    char kind;  // 'b'egin, 'p'erform, 'e'nd
    int id;
    double value;
  };

  // Every value 0 but Symmetry and the steps, which start at their
  // defaults.
  StandInTarget() {
    values_[kSymmetryId] = defaultValue(kSymmetryId);
    for (int id = kFirstStepId; id <= static_cast<int>(kLastStepId); ++id) {
      values_[id] = defaultValue(id);
    }
  }

  double value(int id) override { return values_[id]; }
  void text(int id, double normalized, char* text, int size) override {
    if (id == textId_) {
      std::snprintf(text, size, "%s", text_.c_str());
      return;
    }
    formatUtf8(id, normalized, text, size);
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
    const auto shape = static_cast<Shape>(toPlain(kShapeId, values_[kShapeId]));
    const Contour contour = {
        usableSymmetry(shape, toPlain(kSymmetryId, values_[kSymmetryId]) / 100,
                       4.0),
        &values_[kFirstStepId]};
    return shapeGain(
        shape, at - cycle, values_[kDepthId],
        edgeWidth(shape, values_[kSmoothingId], 4.0, contour.symmetry),
        cycle % 2 == 0 ? 0.8 : 0.3, cycle % 2 == 0 ? 0.3 : 0.8, contour);
  }
  int stepAt(double phase) override {
    double at = phase + toPlain(kOffsetId, values_[kOffsetId]) / 360;
    at -= std::floor(at);
    return patternStep(
        at,
        usableSymmetry(Shape::kPattern,
                       toPlain(kSymmetryId, values_[kSymmetryId]) / 100, 4.0));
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
  bool readText(int id, const char* text, double& normalized) override {
    // The text as the host's strings hold it: Latin-1 in UTF-16.
    vst3::char16 wide[128] = {};
    int n = 0;
    for (const unsigned char* c = reinterpret_cast<const unsigned char*>(text);
         *c != 0 && n < 127; ++c) {
      if (*c >= 0xC0 && c[1] != 0) {
        wide[n++] =
            static_cast<vst3::char16>(((*c & 0x1F) << 6) | (c[1] & 0x3F));
        ++c;
      } else {
        wide[n++] = *c;
      }
    }
    return quorvel::parse(id, wide, normalized);
  }
  int editorSize() override { return editorSize_; }
  void setEditorSize(int percent) override { editorSize_ = percent; }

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
  int editorSize_ = 100;
  int gainsAsked_ = 0;
  int textId_ = -1;
  std::string text_;
  std::vector<Edit> edits_;
};

// `text` in upper case, as the panel's letters draw it.
std::string upper(const char* text);

// The ink of the text a view shows, in device pixels from the view's left
// edge.
struct Ink {
  double left;
  double right;
};

Ink inkOf(const Panel& panel, int index);

// The columns of a view where its value's text is drawn, from the panel
// drawn without pictures (each a plain shape of one colour), in device
// pixels from the view's left edge; {-1, -1} when none is.
std::pair<int, int> drawnColumns(const Panel& panel, int index);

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

PictureImage pictureImage(layout::Picture picture, int scale);

// Writes every picture of the bundle (both scales) from the committed
// archive into `folder`, made for it, as the bundle's Resources folder has
// them; false on failure. removePictures removes the folder.
bool writePictures(const std::string& folder);
void removePictures(const std::string& folder);

// Rows of the tick marks of the meter's scale at `scale`, in device pixels
// from the picture's top: where the alpha of its rightmost column, which
// every tick reaches, is centred in each run.
std::vector<double> tickRows(int scale);

// Where a stepper's arrows are drawn, at `scale`: the first column after
// the left one and the first column of the right one, in device pixels
// from the view's left edge. They are its arrows picture's, or, for a
// stepper with no pictures of its own (the preset's), drawn into the
// picture of the view it lies on (the header): there the arrows are the
// only pixels with more red than blue, where the glass, its border and the
// header's strip all have less.
std::pair<int, int> drawnArrows(const layout::View& v, int scale);

// Views showing a value as text: displays and steppers.
bool showsText(const layout::View& v);

// The values a view's parameter is tried at: every entry of a list, every
// value the text shows of a range it shows in at most 400 steps (Smoothing
// in whole percent, Spread and Offset in whole degrees), else 101 points
// across the range.
std::vector<double> valuesToTry(int id);

// Whether `text` is well-formed UTF-8: no character cut.
bool wellFormed(const char* text);

// The view of `kind` for parameter `id`, or -1.
int viewOf(layout::ViewKind kind, int id);

// The label saying `text`, or -1.
int labelSaying(const char* text);

}  // namespace quorvel

#endif  // QUORVEL_PLUGIN_EDITOR_PANEL_TEST_FIXTURE_H_
