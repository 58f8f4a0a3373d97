#ifndef QUORVEL_PLUGIN_EDITOR_PANEL_H_
#define QUORVEL_PLUGIN_EDITOR_PANEL_H_

#include <cstdint>

#include "plugin/editor/dirty_region.h"
#include "plugin/editor/edit_target.h"
#include "plugin/editor/layout.h"
#include "plugin/editor/libraries.h"
#include "plugin/editor/pattern_bars.h"
#include "plugin/editor/pictures.h"
#include "plugin/editor/stroke_font.h"

namespace quorvel {

// A pointer button, as X numbers them.
enum class Button { kLeft = 1, kWheelUp = 4, kWheelDown = 5 };

// A key as the text field takes it: a character (see Panel::key), or one
// of the keys that edit or close the field.
enum class Key {
  kCharacter,
  kEnter,
  kEscape,
  kTab,
  kBackspace,
  kDelete,
  kLeft,
  kRight,
  kHome,
  kEnd,
};

// One more than the largest parameter id the layout shows, the Pattern's
// steps included.
constexpr int layoutParameterCount() {
  int count = layout::kFirstStepParameter + layout::kStepParameterCount;
  for (const layout::View& view : layout::kViews) {
    if (view.parameter >= count) count = view.parameter + 1;
  }
  return count;
}

// The editor's panel as plain code: what it shows, how it draws on any
// cairo context, and how it turns pointer input into edits. It knows no
// window system: its owner hands it pointer events (in device pixels) and
// asks it for what needs drawing; values and texts come from `target`, and
// edits go there.
class Panel {
 public:
  Panel(const CairoFunctions& cairo, EditTarget& target);
  Panel(const Panel&) = delete;
  Panel& operator=(const Panel&) = delete;

  // The host's content scale: 1, or 2 on scaled desktops.
  void setScale(int contentScale);
  int contentScale() const { return contentScale_; }
  // The panel's own size in percent, on top of the content scale: one of
  // kSizes (anything else is taken as 100).
  void setSize(int percent);
  int size() const { return size_; }
  // Device pixels per panel unit: the content scale times the size.
  double scale() const { return scale_; }
  // The scale of the pictures that serve it: the _2x ones above 1.
  int pictureScale() const { return scale_ > 1.0 ? 2 : 1; }
  int width() const { return widthAt(size_); }
  int height() const { return heightAt(size_); }
  // The panel's device pixels at size `percent` and the content scale now.
  int widthAt(int percent) const;
  int heightAt(int percent) const;
  // The size the panel's size button asked for since the last call (its
  // owner asks the host for it, and calls setSize once the host agrees),
  // or 0.
  int takeSizeRequest();
  static bool isSize(int percent);

  // Shows every parameter as the target has it now, and the output level
  // at time `seconds` (see showLevel); marks what changed.
  void refresh(double seconds);
  // Shows parameter `id` at `normalized`; marks what changed. The wave
  // display's curves are sampled again from the target after any change
  // but of the meter's and the display's own parameter (Cycle position,
  // which moves its dots).
  void show(int id, double normalized);
  double shown(int id) const { return values_[id]; }
  // Shows whether the values differ from the chosen preset's (see
  // EditTarget::presetModified): the preset's display adds kModifiedMark
  // to the name. Marks the display if that changed.
  void showPresetModified(bool modified);
  bool shownPresetModified() const { return presetModified_; }
  // Shows the output peak `peak` (0 to 1) on the meter at time `seconds`;
  // the meter falls back no faster than kMeterFallDbPerSecond.
  void showLevel(double peak, double seconds);
  // Pixels of the meter lit now.
  int meterPixels() const { return meterPixels_; }

  // Pointer input at (x, y) in device pixels; `time` in milliseconds, as the
  // window system stamps events.
  void press(int x, int y, Button button, bool shift, std::uint32_t time);
  void motion(int x, int y, bool shift);
  void release(Button button);
  // Ends a drag in progress, as when the window goes.
  void cancelGesture();

  // The text field a click on a value display opens in its place, with
  // the value's text selected. While it is open, `key` edits it:
  // `character` (a Unicode code point) for Key::kCharacter; Enter takes the
  // text through the target's parser as one gesture, Tab (back with Shift)
  // takes it and opens the next display's; Escape closes it unchanged. A
  // text the parser refuses changes nothing: the field stays open and shows
  // kRefusedColour until the next key or kRefusalSeconds. Returns whether
  // the key was taken: never while no field is open.
  bool key(Key key, std::uint32_t character, bool shift);
  // Whether a field is open, which view it is on (-1 for none), and its
  // text.
  bool editing() const { return field_ >= 0; }
  int fieldView() const { return field_; }
  const char* fieldText() const { return fieldText_; }
  bool fieldRefused() const { return refused_; }
  // Opens the field on value display `index`; closes it, leaving the
  // value alone.
  void openField(int index);
  void closeField();

  // The view at (x, y) in device pixels that takes pointer input, or -1;
  // kSizeControl for the size button.
  int controlAt(int x, int y) const;
  static constexpr int kSizeControl = layout::kViewCount;
  // The size button in the header, in panel units: a click on it asks for
  // the next of kSizes, round to the first.
  static constexpr layout::View kSizeButton = {
      layout::ViewKind::kButton,
      464,
      12,
      72,
      20,
      -1,
      {layout::kNoPicture, layout::kNoPicture, layout::kNoPicture},
      "",
      9,
      {0.55, 0.95, 0.75}};
  static constexpr int kSizes[] = {100, 125, 150, 200};
  // The text field: bytes of text it holds at most, its colours, and how
  // long it shows a refusal.
  static constexpr int kFieldBytes = 32;
  static constexpr layout::Colour kFieldColour = {0.06, 0.08, 0.08};
  static constexpr layout::Colour kSelectionColour = {0.16, 0.36, 0.30};
  static constexpr layout::Colour kRefusedColour = {0.62, 0.10, 0.10};
  static constexpr double kRefusalSeconds = 2.0;

  // The text view `index` (of layout::kViews) shows for its parameter's
  // value now, fitted to the room the view leaves it (see fitText); the
  // preset's name with kModifiedMark after it when the values differ from
  // the preset's.
  FittedText valueText(int index) const;
  // The text, before fitting, that view `index` shows: the parameter's
  // text, and the mark.
  void fullText(int index, char* text, int size) const;
  // Panel units a view leaves the ink of its value's text: its width less,
  // for a stepper, the arrow area at each end, and less a margin each side.
  static double textRoom(const layout::View& view);

  // The wave display: one cycle of each channel's gain (see
  // EditTarget::gainAt) sampled at wavePoints() points from phase 0 to 1,
  // as drawn; whether the right channel's curve is drawn beside the left's
  // (it is when they differ); and the centre of the dot on channel
  // `channel`'s curve at the cycle's position, in device pixels ({-1, -1}
  // when it is not drawn).
  int wavePoints() const { return wavePoints_; }
  double waveGain(int channel, int point) const {
    return wave_[channel][point];
  }
  bool showsBothChannels() const { return bothChannels_; }
  struct Point {
    int x;
    int y;
  };
  Point dot(int channel) const { return dots_[channel]; }
  // The area, in device pixels, that a dot centred at `centre` covers.
  PixelRect dotArea(Point centre) const;
  // The rectangle of the wave display in panel units where phase 0 to 1
  // runs left to right and gain 0 to 1 bottom to top.
  using Box = UnitBox;
  static Box waveBox(const layout::View& view);

  // The Pattern's steps as bars on the wave display, shown while Shape is
  // Pattern (see pattern_bars.h), and the step playing now (-1 when they
  // are not shown).
  const PatternBars& bars() const { return bars_; }
  bool showsBars() const { return bars_.shown(); }
  int playingStep() const { return playingStep_; }

  // Marks everything, or one area, as needing drawing.
  void markAll();
  void markArea(const PixelRect& rect) { dirty_.add(rect); }
  DirtyRegion& dirty() { return dirty_; }

  // Draws the area `area` (device pixels) of the panel with `pictures`.
  void draw(cairo_t* cr, const Pictures& pictures, const PixelRect& area) const;

  // The areas at the ends of a stepper that step back and on, in panel
  // units; a click between them goes on to the next entry.
  static constexpr int kStepperArrowWidth = 24;
  // What the preset's display adds to the name when the values differ
  // from the preset's: "Chopper 1/8 *".
  static constexpr char kModifiedMark[] = " *";
  // Panel units kept clear between a value's text and the arrow areas, or
  // the edges of a display without arrows.
  static constexpr double kTextMargin = 4.0;

  // The wave display: units between its edge and the curves' box, the
  // column at its right for the channels' marks, points sampled per unit,
  // and the dots' radius.
  static constexpr double kWaveInset = 6.0;
  static constexpr double kWaveLegendWidth = 12.0;
  static constexpr int kWavePointsPerUnit = 2;
  static constexpr int kMostWavePoints = 1024;
  static constexpr double kDotRadius = 3.5;

  static constexpr double kMeterFloorDb = -60.0;
  static constexpr double kMeterFallDbPerSecond = 30.0;
  // Normalized change per panel unit dragged, and with Shift held.
  static constexpr double kDragPerUnit = 1.0 / 200;
  static constexpr double kFineDragPerUnit = 1.0 / 1000;
  // Normalized change per wheel step, and with Shift held.
  static constexpr double kWheelStep = 0.01;
  static constexpr double kFineWheelStep = 0.001;
  // The longest gap between the presses of a double-click.
  static constexpr std::uint32_t kDoubleClickMs = 400;

 private:
  // Whether view `index` adds kModifiedMark to its text now.
  bool marked(int index) const;
  void markView(int index);
  void markParameter(int id);
  // Takes parameter `id` at `normalized` and marks what changed, leaving
  // the wave display's curves and dots to updateWave.
  void note(int id, double normalized);
  // Samples the wave display's curves again if a setting changed, and
  // moves its dots; marks what changed.
  void updateWave();
  void placeDots();
  // The Pattern's bars: whether Shape is Pattern, marking a step's bar, and
  // the bars' clicks and drags (panel_bars.cc).
  bool patternShown() const;
  void markBar(int step);
  void pressBars(int index, int x, int y, bool doubleClick);
  void dragBars(int x, int y);
  void endBarGesture();
  void edit(int id, double normalized);
  void gesture(int id, double normalized);
  void step(const layout::View& view, int direction, bool shift);
  void drawView(cairo_t* cr, const Pictures& pictures, int index,
                const PixelRect& area) const;
  void drawWave(cairo_t* cr, const layout::View& view,
                const PixelRect& area) const;
  void drawPicture(cairo_t* cr, const Pictures& pictures,
                   layout::Picture picture, double x, double y) const;
  void drawKnob(cairo_t* cr, const Pictures& pictures,
                const layout::View& view) const;
  void drawValueText(cairo_t* cr, int index) const;
  void drawField(cairo_t* cr, const layout::View& view) const;
  void drawSizeButton(cairo_t* cr) const;
  int meterPixelsFor(double db) const;
  // The device pixels an area of panel units covers, rounded outwards.
  PixelRect pixelsOf(double x, double y, double width, double height) const;
  // Takes the field's text; false when the parser refused it.
  bool takeField();
  // Puts `character` (a code point) at the cursor, in place of the
  // selection; characters the field cannot hold are left out.
  void insert(std::uint32_t character);

  const CairoFunctions& cairo_;
  EditTarget& target_;
  int contentScale_ = 1;
  int size_ = 100;
  double scale_ = 1.0;
  int sizeRequest_ = 0;
  // The open text field: its view (-1 for none), text, cursor (a byte
  // offset), whether the whole text is selected, whether its text was
  // refused and when, and the time of the last refresh.
  int field_ = -1;
  char fieldText_[kFieldBytes + 1] = {};
  int cursor_ = 0;
  bool selected_ = false;
  bool refused_ = false;
  double refusedAt_ = 0;
  double now_ = 0;
  static constexpr int kParameterCount = layoutParameterCount();
  double values_[kParameterCount] = {};
  bool presetModified_ = false;
  double meterDb_ = kMeterFloorDb;
  double meterSeconds_ = 0;
  int meterPixels_ = 0;
  DirtyRegion dirty_;

  // The wave display's curves and dots as drawn (see wavePoints), and
  // whether a setting changed since the curves were sampled.
  int wavePoints_ = 0;
  double wave_[2][kMostWavePoints] = {};
  bool bothChannels_ = false;
  Point dots_[2] = {{-1, -1}, {-1, -1}};
  bool curvesStale_ = true;
  bool dotsStale_ = true;

  // A knob being dragged (-1 for none), where the pointer was, and the
  // value the drag has reached before it is snapped (so that moves smaller
  // than a step add up).
  int dragView_ = -1;
  int dragLastY_ = 0;
  double dragValue_ = 0;
  // The Pattern's bars, the step playing, and a drag across the bars: the
  // step whose gesture is open (-1 for none, between bars or outside
  // them), the step of the last press and its level before it, for
  // double-clicks.
  PatternBars bars_;
  int playingStep_ = -1;
  bool barDrag_ = false;
  int barStep_ = -1;
  int lastPressStep_ = -1;
  double levelBeforePress_ = 0;
  // The last press, for double-clicks.
  int lastPressView_ = -1;
  std::uint32_t lastPressTime_ = 0;
};

}  // namespace quorvel

#endif  // QUORVEL_PLUGIN_EDITOR_PANEL_H_
