/*
 * Runs the editor's panel over the table of views: it finds the control under a press, turns input
 * into edits of the EditTarget, and draws with cairo. values_ holds the panel's copy of the
 * parameters; refresh compares it with the target, and what differs marks rectangles in dirty_ for
 * a later draw. Knobs, switches, lists and typed values reach the target through edit, which needs
 * a gesture already begun. The layout is in units, while events, dirty rectangles and the dots are
 * in device pixels, scale_ to the unit.
 */
#include "plugin/editor/panel.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "plugin/editor/stroke_font.h"

namespace quorvel {
namespace {

using layout::kViews;
using layout::View;
using layout::ViewKind;

constexpr double kPi = 3.14159265358979323846;
// A knob turns through 270 degrees, from bottom left (value 0) to bottom
// right (value 1); cairo's angles run clockwise from the right.
constexpr double kKnobStart = -1.25 * kPi;
// Half way, the angle is -225 + 135 = -90 degrees, straight up.
constexpr double kKnobSweep = 1.5 * kPi;
// The wave display is left out because it takes presses only while its bars are shown, which
// controlAt tests itself.
bool takesInput(ViewKind kind) {
  return kind == ViewKind::kKnob || kind == ViewKind::kSwitch ||
         kind == ViewKind::kButton || kind == ViewKind::kStepper ||
         kind == ViewKind::kArea || kind == ViewKind::kValue;
}

// Writes `character` as UTF-8 into `out` (at least 4 bytes); its length.
int utf8Of(std::uint32_t character, char* out) {
  if (character < 0x80) {
    out[0] = static_cast<char>(character);
    return 1;
  }
  // Two bytes reach up to 0x7FF, more than insert lets through. The degree sign 0xB0 becomes 0xC0
  // | 2 = 0xC2, then 0x80 | 0x30 = 0xB0.
  out[0] = static_cast<char>(0xC0 | (character >> 6));
  out[1] = static_cast<char>(0x80 | (character & 0x3F));
  return 2;
}

// The length of the character before byte `at` of `text`, and of the one
// at it.
int lengthBefore(const char* text, int at) {
  int length = 0;
  while (at - length > 0) {
    ++length;
    // Bytes of the form 10xxxxxx continue a character, so the walk back ends at the first that is
    // not one. At the start of the text the length is 0.
    if ((text[at - length] & 0xC0) != 0x80) break;
  }
  return length;
}

int lengthAt(const char* text, int at) {
  // At the end there is no character to step over, which keeps Right and Delete from passing the
  // terminator.
  if (text[at] == '\0') return 0;
  int length = 1;
  while ((text[at + length] & 0xC0) == 0x80) ++length;
  return length;
}

// Whether a view of `kind` draws its parameter's value. The meter and the
// wave display are marked for drawing by what they show of it.
bool showsValue(ViewKind kind) {
  return kind != ViewKind::kMeter && kind != ViewKind::kArea &&
         kind != ViewKind::kWave;
}

int waveView() {
  for (int i = 0; i < layout::kViewCount; ++i) {
    if (kViews[i].kind == ViewKind::kWave) return i;
  }
  return -1;
}

// The parameter the wave display moves its dots by: Cycle position.
int waveParameter() {
  const int index = waveView();
  return index < 0 ? -1 : kViews[index].parameter;
}

// The faint lines on the wave display, a shade lighter than its glass.
constexpr layout::Colour kGridColour = {0.15, 0.20, 0.19};
// The dark ring round the dots.
constexpr layout::Colour kDotRimColour = {0.05, 0.06, 0.07};
constexpr double kCurveWidth = 2.0;

int meterView() {
  for (int i = 0; i < layout::kViewCount; ++i) {
    if (kViews[i].kind == ViewKind::kMeter) return i;
  }
  return -1;
}

// The parameter the meter shows: the output level.
int meterParameter() {
  const int index = meterView();
  return index < 0 ? -1 : kViews[index].parameter;
}

double clampUnit(double value) {
  return value < 0.0 ? 0.0 : value > 1.0 ? 1.0 : value;
}

// The entry of a list of `steps` steps at `normalized`, and the value of
// entry `entry`, as hosts number them.
int entryAt(double normalized, int steps) {
  // The range is cut into steps + 1 equal parts. With 3 steps, 1/3 gives floor(1.33) = 1 and 0.5
  // gives floor(2.0) = 2; 1.0 gives 4, which the next line brings back to entry 3.
  const int entry =
      static_cast<int>(std::floor(clampUnit(normalized) * (steps + 1)));
  return entry > steps ? steps : entry;
}

double valueOfEntry(int entry, int steps) {
  // Needs at least one step. Entry 1 of 3 steps is 1/3, which entryAt reads back as 1.
  return static_cast<double>(entry) / steps;
}

}  // namespace

Panel::Panel(const CairoFunctions& cairo, EditTarget& target)
    : cairo_(cairo), target_(target) {
  // The defaults hold until refresh or show brings other values.
  for (int id = 0; id < kParameterCount; ++id) {
    values_[id] = target_.defaultValue(id);
  }
  const int wave = waveView();
  if (wave >= 0) {
    // The extra point closes the last interval: a box 100 units wide at 2 points a unit would take
    // 201 points, from phase 0 to phase 1 inclusive.
    const int points = static_cast<int>(waveBox(kViews[wave]).width) *
                           kWavePointsPerUnit +
                       1;
    wavePoints_ = points < kMostWavePoints ? points : kMostWavePoints;
  }
  updateWave();
}

void Panel::setScale(int contentScale) {
  // A content scale other than 2 is taken as 1. Going through setSize then brings everything that
  // depends on the scale up to date.
  contentScale_ = contentScale == 2 ? 2 : 1;
  setSize(size_);
}

bool Panel::isSize(int percent) {
  for (int size : kSizes) {
    if (size == percent) return true;
  }
  return false;
}

void Panel::setSize(int percent) {
  // A size that is not one of kSizes falls back to 100.
  size_ = isSize(percent) ? percent : 100;
  scale_ = contentScale_ * size_ / 100.0;
  // The meter's lit height and the dots are stored in device pixels, so both must be worked out
  // again at the new scale. markAll comes last because it drops the smaller marks made on the way
  // and replaces them with the whole panel.
  meterPixels_ = meterPixelsFor(meterDb_);
  dotsStale_ = true;
  updateWave();
  markAll();
}

int Panel::widthAt(int percent) const {
  // Multiplied before it is divided, so that the integers lose nothing: 696 * 1 * 125 / 100 = 870,
  // and the height is 380 * 125 / 100 = 475.
  return layout::kPanelWidth * contentScale_ * percent / 100;
}

int Panel::heightAt(int percent) const {
  return layout::kPanelHeight * contentScale_ * percent / 100;
}

// Hands over the size chosen with the size button once; 0 means that none is waiting. The panel
// does not resize itself on the press.
int Panel::takeSizeRequest() {
  const int request = sizeRequest_;
  sizeRequest_ = 0;
  return request;
}

PixelRect Panel::pixelsOf(double x, double y, double width,
                          double height) const {
  // Rounded outwards, so that pixels partly covered are drawn again too. At scale 1.25, x 30 and
  // width 100 run from 37.5 to 162.5, which gives left 37, right 163 and width 126.
  const int left = static_cast<int>(std::floor(x * scale_));
  const int top = static_cast<int>(std::floor(y * scale_));
  const int right = static_cast<int>(std::ceil((x + width) * scale_));
  const int bottom = static_cast<int>(std::ceil((y + height) * scale_));
  return {left, top, right - left, bottom - top};
}

void Panel::markAll() {
  dirty_.clear();
  dirty_.add({0, 0, width(), height()});
}

void Panel::markView(int index) {
  // The size button is not in kViews, so its index must be told apart before the table is read.
  const View& v = index == kSizeControl ? kSizeButton : kViews[index];
  dirty_.add(pixelsOf(v.x, v.y, v.width, v.height));
}

void Panel::markParameter(int id) {
  for (int i = 0; i < layout::kViewCount; ++i) {
    // More than one view can show a parameter, such as a knob and the value display under it, so
    // the search goes on after a match.
    if (kViews[i].parameter == id && showsValue(kViews[i].kind)) {
      markView(i);
    }
  }
}

void Panel::refresh(double seconds) {
  // Set first, since insert and takeField date a refusal by now_.
  now_ = seconds;
  if (refused_ && seconds - refusedAt_ >= kRefusalSeconds) {
    refused_ = false;
    markView(field_);
  }
  const int meter = meterParameter();
  for (int id = 0; id < kParameterCount; ++id) {
    // Noted without updating the wave each time, so that a preset changing many values has the
    // curves sampled once, after the loop. The meter is left to showLevel, which needs the time as
    // well.
    if (id != meter) note(id, target_.value(id));
  }
  updateWave();
  showPresetModified(target_.presetModified());
  if (meter >= 0) showLevel(target_.value(meter), seconds);
}

void Panel::showPresetModified(bool modified) {
  if (modified == presetModified_) return;
  presetModified_ = modified;
  markParameter(layout::kPresetParameter);
}

void Panel::show(int id, double normalized) {
  note(id, normalized);
  updateWave();
}

void Panel::note(int id, double normalized) {
  if (id < 0 || id >= kParameterCount || id == meterParameter()) return;
  normalized = clampUnit(normalized);
  // Without this test each refresh would mark the views of unchanged parameters and have them
  // drawn again.
  if (values_[id] == normalized) return;
  values_[id] = normalized;
  markParameter(id);
  // Any setting may change the curves (and, with Offset, where the dots
  // are); the cycle's position moves only the dots.
  if (id != waveParameter()) curvesStale_ = true;
  dotsStale_ = true;
  const int step = id - layout::kFirstStepParameter;
  if (step >= 0 && step < layout::kStepParameterCount) markBar(step);
}

Panel::Box Panel::waveBox(const View& view) {
  return {view.x + kWaveInset, view.y + kWaveInset,
          view.width - 2 * kWaveInset - kWaveLegendWidth,
          view.height - 2 * kWaveInset};
}

void Panel::updateWave() {
  const int index = waveView();
  if (index < 0) return;
  // Sampling asks the target for the gain at every point of both channels, so it is done only
  // after a setting has changed.
  if (curvesStale_) {
    curvesStale_ = false;
    bool changed = false;
    bool differ = false;
    for (int channel = 0; channel < 2; ++channel) {
      for (int i = 0; i < wavePoints_; ++i) {
        // Dividing by one less than the number of points puts the first at phase 0 and the last at
        // phase 1.
        const double gain = clampUnit(target_.gainAt(
            channel, static_cast<double>(i) / (wavePoints_ - 1)));
        changed = changed || gain != wave_[channel][i];
        wave_[channel][i] = gain;
        // Channel 0 has been sampled by now, so its new gains can be compared with. When the two
        // agree, only one curve and one dot are drawn.
        if (channel == 1) differ = differ || gain != wave_[0][i];
      }
    }
    if (changed || differ != bothChannels_) {
      bothChannels_ = differ;
      markView(index);
    }
    // The Pattern's bars, where each step is.
    const bool barsChanged =
        patternShown() ? bars_.sample(target_, wavePoints_) : bars_.clear();
    if (barsChanged) {
      markView(index);
      // The step playing depends on whether the bars are shown, and placeDots is what works it
      // out.
      dotsStale_ = true;
    }
  }
  if (dotsStale_) placeDots();
}

PixelRect Panel::dotArea(Point centre) const {
  // The dot, its rim and the edge anti-aliasing adds.
  const int reach = static_cast<int>(std::ceil((kDotRadius + 2) * scale_));
  // The extra pixel is the centre's own, with `reach` pixels on each side of it.
  return {centre.x - reach, centre.y - reach, 2 * reach + 1, 2 * reach + 1};
}

void Panel::placeDots() {
  dotsStale_ = false;
  const Box box = waveBox(kViews[waveView()]);
  double phase = target_.cyclePhase(values_[waveParameter()]);
  // Negated so that a NaN phase becomes 0 as well as a negative one. Otherwise the whole cycles
  // are dropped: 1.25 becomes 0.25.
  phase = !(phase >= 0.0) ? 0.0 : phase - std::floor(phase);
  for (int channel = 0; channel < 2; ++channel) {
    // A negative x means no dot, as for the right channel while the two curves are the same.
    Point centre = {-1, -1};
    if (channel == 0 || bothChannels_) {
      const double gain = clampUnit(target_.gainAt(channel, phase));
      centre = {
          static_cast<int>(std::lround((box.left + phase * box.width) * scale_)),
          static_cast<int>(
              std::lround((box.top + (1 - gain) * box.height) * scale_))};
    }
    if (channel == 0) {
      // The step playing, its bar drawn brighter.
      const int playing = bars_.shown() ? target_.stepAt(phase) : -1;
      if (playing != playingStep_) {
        markBar(playingStep_);
        markBar(playing);
        playingStep_ = playing;
      }
    }
    Point& was = dots_[channel];
    // The positions are whole pixels, so movement too small to reach the next pixel marks nothing.
    if (was.x == centre.x && was.y == centre.y) continue;
    // Both places are marked: the old one to wipe the dot away, the new one to draw it.
    if (was.x >= 0) dirty_.add(dotArea(was));
    if (centre.x >= 0) dirty_.add(dotArea(centre));
    was = centre;
  }
}

int Panel::meterPixelsFor(double db) const {
  const int index = meterView();
  if (index < 0) return 0;
  // The floor gives 0 and 0 dB gives 1. Half way between them in dB gives 0.5, which lights 148 of
  // the meter's 296 units.
  const double fraction = (db - kMeterFloorDb) / -kMeterFloorDb;
  return static_cast<int>(
      std::lround(clampUnit(fraction) * kViews[index].height * scale_));
}

void Panel::showLevel(double peak, double seconds) {
  // A peak of 0.1 is -20 dB. Silence has no logarithm to use, so it is taken as the floor.
  const double db = peak > 0.0 ? 20.0 * std::log10(peak) : kMeterFloorDb;
  // A clock that stands still or runs back counts as no time passed, so the meter cannot rise by
  // falling backwards.
  const double elapsed = seconds > meterSeconds_ ? seconds - meterSeconds_ : 0;
  const double fallen = meterDb_ - kMeterFallDbPerSecond * elapsed;
  // A louder peak shows at once, while a quieter one lets the meter sink at its fixed rate until
  // it meets the new level.
  meterDb_ = db > fallen ? db : fallen;
  if (meterDb_ < kMeterFloorDb) meterDb_ = kMeterFloorDb;
  if (meterDb_ > 0.0) meterDb_ = 0.0;
  meterSeconds_ = seconds;
  const int pixels = meterPixelsFor(meterDb_);
  // meterDb_ has already been kept, so slow falls add up over several calls even when none of them
  // alone moves the meter by a pixel.
  if (pixels == meterPixels_) return;
  meterPixels_ = pixels;
  values_[meterParameter()] = peak;
  markView(meterView());
}

int Panel::controlAt(int x, int y) const {
  // The views are measured in units, so the event's pixels are converted: x 200 at scale 2 is unit
  // 100.
  const double ux = static_cast<double>(x) / scale_;
  const double uy = static_cast<double>(y) / scale_;
  const View& b = kSizeButton;
  // Tested before the views because it is drawn over them.
  if (ux >= b.x && ux < b.x + b.width && uy >= b.y && uy < b.y + b.height) {
    return kSizeControl;
  }
  // Searched from the last view back, as later views are drawn on top. At unit (660, 20) the
  // bypass button is found before the area beneath it; at (570, 20) the label takes no input, so
  // the area gets the press and switches the bypass too.
  for (int i = layout::kViewCount - 1; i >= 0; --i) {
    const View& v = kViews[i];
    const bool input =
        takesInput(v.kind) || (v.kind == ViewKind::kWave && bars_.shown());
    if (input && ux >= v.x && ux < v.x + v.width && uy >= v.y &&
        uy < v.y + v.height) {
      return i;
    }
  }
  return -1;
}

// The caller must have begun a gesture for `id` and must end it. The value is clamped and snapped
// here, so callers may pass one a little out of range, as the wheel does at either end of a knob.
void Panel::edit(int id, double normalized) {
  normalized = target_.snap(id, clampUnit(normalized));
  target_.performEdit(id, normalized);
  // The panel takes on the value it sent at once, without waiting for the next refresh.
  show(id, normalized);
  // Any edit may take the values from the chosen preset or back to it, and
  // choosing a preset sets them all.
  showPresetModified(target_.presetModified());
}

// For changes complete in one move. A knob drag instead begins its gesture in press, edits in
// motion, and ends in cancelGesture.
void Panel::gesture(int id, double normalized) {
  target_.beginEdit(id);
  edit(id, normalized);
  target_.endEdit(id);
}

void Panel::step(const View& view, int direction, bool shift) {
  const int id = view.parameter;
  if (view.kind == ViewKind::kKnob) {
    const double by = shift ? kFineWheelStep : kWheelStep;
    gesture(id, values_[id] + direction * by);
  } else if (view.kind == ViewKind::kStepper) {
    const int steps = target_.stepCount(id);
    // Works on entries and not on the value itself, so a value lying between two entries still
    // moves to a proper one.
    const int current = entryAt(values_[id], steps);
    int entry = current + direction;
    if (entry < 0) entry = 0;
    if (entry > steps) entry = steps;
    // Choosing the preset that is chosen sets its values again: an arrow
    // at either end of the list leaves it, and what was changed since it
    // was chosen, alone.
    if (entry == current && id == layout::kPresetParameter) return;
    gesture(id, valueOfEntry(entry, steps));
  }
}

void Panel::press(int x, int y, Button button, bool shift, std::uint32_t time) {
  const int index = controlAt(x, y);
  // While a knob or bar is being dragged, other presses and the wheel are ignored, so a second
  // gesture cannot begin inside the first.
  if (dragView_ >= 0 || barDrag_) return;
  // A press anywhere but on the open field closes it, its value as it was.
  if (editing() && index != field_) closeField();
  if (index < 0) return;
  if (index == kSizeControl) {
    if (button != Button::kLeft) return;
    // Stays at the first size when the current one is the last, so that pressing goes round the
    // sizes.
    int next = kSizes[0];
    for (int i = 0; i + 1 < static_cast<int>(sizeof kSizes / sizeof *kSizes);
         ++i) {
      if (kSizes[i] == size_) next = kSizes[i + 1];
    }
    // Only a request: size_ changes when setSize is called.
    sizeRequest_ = next;
    return;
  }
  const View& view = kViews[index];
  const int id = view.parameter;
  if (button == Button::kWheelUp || button == Button::kWheelDown) {
    // The wheel leaves the preset alone: a turn of it on the way across
    // the header would throw away every change made since the preset was
    // chosen.
    if (id == layout::kPresetParameter) return;
    step(view, button == Button::kWheelUp ? 1 : -1, shift);
    return;
  }
  if (button != Button::kLeft) return;
  const bool doubleClick =
      index == lastPressView_ && time - lastPressTime_ <= kDoubleClickMs;
  // Forgetting the view after a double click makes a third quick press count as a new first one.
  lastPressView_ = doubleClick ? -1 : index;
  lastPressTime_ = time;
  switch (view.kind) {
    case ViewKind::kKnob:
      if (doubleClick) {
        // No drag begins here: the default is set as a gesture of its own, already ended when the
        // button comes up.
        gesture(id, target_.defaultValue(id));
      } else {
        // The gesture stays open until cancelGesture, so that the whole drag reaches the host as
        // one change.
        target_.beginEdit(id);
        dragView_ = index;
        dragLastY_ = y;
        dragValue_ = values_[id];
      }
      break;
    case ViewKind::kSwitch:
    case ViewKind::kButton:
    case ViewKind::kArea:
      // The same threshold as in drawView, so that the press reverses what is seen.
      gesture(id, values_[id] >= 0.5 ? 0.0 : 1.0);
      break;
    case ViewKind::kValue:
      // A press on the field already open leaves its text, cursor and selection alone.
      if (index != field_) openField(index);
      break;
    case ViewKind::kStepper: {
      // Measured from the view's left edge in units, as the width of the arrows is.
      const double ux = x / scale_ - view.x;
      if (ux < kStepperArrowWidth) {
        step(view, -1, false);
      } else if (ux >= view.width - kStepperArrowWidth) {
        step(view, 1, false);
      } else {
        // The middle goes on to the next entry, round to the first.
        const int steps = target_.stepCount(id);
        const int entry = entryAt(values_[id], steps) + 1;
        gesture(id, valueOfEntry(entry > steps ? 0 : entry, steps));
      }
      break;
    }
    case ViewKind::kWave:
      pressBars(index, x, y, doubleClick);
      break;
    default:
      break;
  }
}

void Panel::motion(int x, int y, bool shift) {
  if (barDrag_) dragBars(x, y);
  if (dragView_ < 0) return;
  const int id = kViews[dragView_].parameter;
  // Moving up raises the value, and y grows downwards, hence the order. Ten pixels are ten units
  // at scale 1 and five at scale 2, so a knob turns by the same part of the panel at each size.
  const double units = static_cast<double>(dragLastY_ - y) / scale_;
  dragLastY_ = y;
  // Added up without snapping. If the snapped value were kept, moves smaller than half a step of
  // the text would be lost and a slow drag would never get anywhere. Adding move by move also lets
  // Shift change during the drag without a jump.
  dragValue_ =
      clampUnit(dragValue_ + units * (shift ? kFineDragPerUnit : kDragPerUnit));
  // Several moves may snap to the value already set; the host is not told of those.
  if (target_.snap(id, dragValue_) != values_[id]) edit(id, dragValue_);
}

void Panel::release(Button button) {
  if (button == Button::kLeft) cancelGesture();
}

void Panel::cancelGesture() {
  endBarGesture();
  if (dragView_ < 0) return;
  // Ends the gesture begun in press. With dragView_ then at -1, a further call does not end it
  // twice.
  target_.endEdit(kViews[dragView_].parameter);
  dragView_ = -1;
}

void Panel::openField(int index) {
  // Closes an open field even when the index turns out not to be a value display.
  closeField();
  if (index < 0 || index >= layout::kViewCount ||
      kViews[index].kind != ViewKind::kValue) {
    return;
  }
  field_ = index;
  char text[64];
  fullText(index, text, sizeof text);
  int length = static_cast<int>(std::strlen(text));
  if (length > kFieldBytes) {
    // Cut to what the field holds, then back to the start of a character, so that no half of a
    // two-byte one remains.
    length = kFieldBytes;
    while (length > 0 && (text[length] & 0xC0) == 0x80) --length;
  }
  std::memcpy(fieldText_, text, length);
  fieldText_[length] = '\0';
  cursor_ = length;
  // The first character typed replaces the whole text.
  selected_ = true;
  refused_ = false;
  markView(index);
}

void Panel::closeField() {
  if (field_ < 0) return;
  // Marked while field_ still tells which view to draw again.
  markView(field_);
  field_ = -1;
  fieldText_[0] = '\0';
  cursor_ = 0;
  // A refusal must not outlast its field: refresh marks field_ when the refusal runs out, and that
  // is now -1.
  selected_ = refused_ = false;
}

void Panel::insert(std::uint32_t character) {
  // Printable Latin-1, as the parameters' texts have it (the degree sign
  // among them).
  const bool printable = (character >= 0x20 && character < 0x7F) ||
                         (character >= 0xA0 && character <= 0xFF);
  if (!printable) return;
  // The selection covers the whole text, so typing over it starts from an empty field.
  if (selected_) {
    fieldText_[0] = '\0';
    cursor_ = 0;
    selected_ = false;
  }
  char bytes[4];
  const int length = utf8Of(character, bytes);
  const int used = static_cast<int>(std::strlen(fieldText_));
  if (used + length > kFieldBytes) {
    // More than the field holds: refused as text that does not read.
    refused_ = true;
    refusedAt_ = now_;
    return;
  }
  // Opens a gap at the cursor. The extra byte carries the terminator along.
  std::memmove(fieldText_ + cursor_ + length, fieldText_ + cursor_,
               used - cursor_ + 1);
  std::memcpy(fieldText_ + cursor_, bytes, length);
  cursor_ += length;
}

// On success the field is still open, and the caller closes it or moves on to another. On failure
// it stays open with its text, shown as refused, to be corrected.
bool Panel::takeField() {
  const int id = kViews[field_].parameter;
  double normalized = 0;
  if (!target_.readText(id, fieldText_, normalized)) {
    refused_ = true;
    refusedAt_ = now_;
    markView(field_);
    return false;
  }
  gesture(id, normalized);
  return true;
}

bool Panel::key(Key key, std::uint32_t character, bool shift) {
  // False says that the key was not used, as no field is open.
  if (field_ < 0) return false;
  // Marked before the switch because Enter, Escape and Tab may leave field_ changed.
  markView(field_);
  // The next key clears a refusal; insert or takeField below may raise it again.
  refused_ = false;
  const int used = static_cast<int>(std::strlen(fieldText_));
  switch (key) {
    case Key::kCharacter:
      insert(character);
      break;
    case Key::kEnter:
      if (takeField()) closeField();
      break;
    case Key::kEscape:
      closeField();
      break;
    case Key::kTab: {
      if (!takeField()) break;
      // The next value display in the panel's order, round to the first;
      // with Shift the one before.
      const int from = field_;
      int next = from;
      do {
        // Adding one less than the number of views goes one back. The value displays are entries
        // 10, 13, 16, 19, 22 and 25 of 36, so Tab goes from 25 round to 10, and with Shift from 10
        // to 25. The loop ends because it comes back to `from` at the latest.
        next =
            (next + (shift ? layout::kViewCount - 1 : 1)) % layout::kViewCount;
      } while (kViews[next].kind != ViewKind::kValue);
      openField(next);
      break;
    }
    case Key::kBackspace:
    case Key::kDelete: {
      if (selected_) {
        fieldText_[0] = '\0';
        cursor_ = 0;
        selected_ = false;
        break;
      }
      // Backspace removes the character before the cursor, Delete the one at it. In "90°", four
      // bytes with the cursor at 4, Backspace finds a length of 2 and closes up from byte 2. At
      // either end of the text the length is 0 and nothing changes.
      const int from = key == Key::kBackspace
                           ? cursor_ - lengthBefore(fieldText_, cursor_)
                           : cursor_;
      const int length = key == Key::kBackspace ? cursor_ - from
                                                : lengthAt(fieldText_, cursor_);
      std::memmove(fieldText_ + from, fieldText_ + from + length,
                   used - from - length + 1);
      cursor_ = from;
      break;
    }
    case Key::kLeft:
      if (selected_) {
        // Left goes from the selected text to its start. Right drops the selection and leaves the
        // cursor at the end, where openField put it.
        cursor_ = 0;
      } else {
        cursor_ -= lengthBefore(fieldText_, cursor_);
      }
      selected_ = false;
      break;
    case Key::kRight:
      if (!selected_) cursor_ += lengthAt(fieldText_, cursor_);
      selected_ = false;
      break;
    case Key::kHome:
      cursor_ = 0;
      selected_ = false;
      break;
    case Key::kEnd:
      cursor_ = used;
      selected_ = false;
      break;
  }
  return true;
}

void Panel::draw(cairo_t* cr, const Pictures& pictures,
                 const PixelRect& area) const {
  cairo_.save(cr);
  // Clipped before the scale is set, because `area` is in device pixels and what follows is in
  // units.
  cairo_.rectangle(cr, area.x, area.y, area.width, area.height);
  cairo_.clip(cr);
  cairo_.scale(cr, scale_, scale_);
  drawPicture(cr, pictures, layout::kBackground, 0, 0);
  // Drawn in the table's order, later views over earlier ones; controlAt relies on the same order.
  for (int i = 0; i < layout::kViewCount; ++i) {
    const View& v = kViews[i];
    // Strokes of text and anti-aliased edges reach a little beyond.
    const PixelRect bounds =
        pixelsOf(v.x - 2, v.y - 2, v.width + 4, v.height + 4);
    if (overlaps(bounds, area)) drawView(cr, pictures, i, area);
  }
  const View& b = kSizeButton;
  if (overlaps(pixelsOf(b.x - 2, b.y - 2, b.width + 4, b.height + 4), area)) {
    drawSizeButton(cr);
  }
  cairo_.restore(cr);
}

void Panel::drawPicture(cairo_t* cr, const Pictures& pictures,
                        layout::Picture picture, double x, double y) const {
  // Also covers kNoPicture, whose value equals kPictureCount.
  if (picture < 0 || picture >= layout::kPictureCount) return;
  const layout::PictureFile& file = layout::kPictureFiles[picture];
  cairo_surface_t* surface = pictures.get(picture);
  cairo_.save(cr);
  // On whole device pixels, so that edges stay sharp at every size.
  cairo_.translate(cr, std::round(x * scale_) / scale_,
                   std::round(y * scale_) / scale_);
  if (surface == nullptr) {
    // A plain shape where the picture should be.
    cairo_.setSourceRgb(cr, 0.25, 0.26, 0.30);
    cairo_.rectangle(cr, 0, 0, file.width, file.height);
  } else {
    const double scale = pictures.scale();
    // Undoes the pictures' own scale, so that a copy at twice the size still covers its width and
    // height in units.
    cairo_.scale(cr, 1.0 / scale, 1.0 / scale);
    cairo_.setSourceSurface(cr, surface, 0, 0);
    // Smoothly scaled where the pictures' pixels are not the device's.
    cairo_.patternSetFilter(cairo_.getSource(cr), CAIRO_FILTER_GOOD);
    cairo_.rectangle(cr, 0, 0, file.width * scale, file.height * scale);
  }
  cairo_.fill(cr);
  cairo_.restore(cr);
}

void Panel::drawKnob(cairo_t* cr, const Pictures& pictures,
                     const View& view) const {
  const double value = values_[view.parameter];
  const double cx = view.x + view.width / 2.0;
  const double cy = view.y + view.height / 2.0;
  drawPicture(cr, pictures, view.pictures[0], view.x, view.y);
  if (value > 0.0) {
    // The lit scale up to the value: the picture clipped to a sector.
    cairo_.save(cr);
    cairo_.newPath(cr);
    cairo_.moveTo(cr, cx, cy);
    // The radius is the full width, 96, because the sector has to reach past the picture's
    // corners, about 68 units from the centre.
    cairo_.arc(cr, cx, cy, view.width, kKnobStart,
               kKnobStart + value * kKnobSweep);
    cairo_.closePath(cr);
    cairo_.clip(cr);
    drawPicture(cr, pictures, view.pictures[1], view.x, view.y);
    cairo_.restore(cr);
  }
  const layout::PictureFile& cap = layout::kPictureFiles[view.pictures[2]];
  cairo_.save(cr);
  cairo_.translate(cr, cx, cy);
  // The cap turns from -135 degrees at 0 through upright at 0.5 to 135 at 1, in step with the end
  // of the lit arc.
  cairo_.rotate(cr, kKnobStart + kPi / 2 + value * kKnobSweep);
  drawPicture(cr, pictures, view.pictures[2], -cap.width / 2.0,
              -cap.height / 2.0);
  cairo_.restore(cr);
}

double Panel::textRoom(const View& view) {
  const int arrows = view.kind == ViewKind::kStepper ? kStepperArrowWidth : 0;
  // A stepper gives up the width of an arrow on both sides, so that its text stays in the middle.
  return view.width - 2 * arrows - 2 * kTextMargin;
}

bool Panel::marked(int index) const {
  return kViews[index].parameter == layout::kPresetParameter && presetModified_;
}

void Panel::fullText(int index, char* text, int size) const {
  const View& view = kViews[index];
  target_.text(view.parameter, values_[view.parameter], text, size);
  if (!marked(index)) return;
  if (size < static_cast<int>(sizeof kModifiedMark)) return;
  // The mark always shows: a name too long for it and the mark is cut
  // between its characters.
  std::size_t length = std::strlen(text);
  // What is left for the name once the mark and its terminator have their place.
  const std::size_t most = size - sizeof kModifiedMark;
  if (length > most) {
    length = most;
    while (length > 0 && (text[length] & 0xC0) == 0x80) --length;
  }
  std::memcpy(text + length, kModifiedMark, sizeof kModifiedMark);
}

FittedText Panel::valueText(int index) const {
  const View& view = kViews[index];
  char text[64];
  fullText(index, text, sizeof text);
  const double room = textRoom(view);
  const FittedText fitted = fitText(text, view.textSize, room);
  constexpr std::size_t kMarkLength = sizeof kModifiedMark - 1;
  const std::size_t length = std::strlen(fitted.text);
  // The fitted text will do if no mark is due, or if fitting it has not cut the mark off.
  if (!marked(index) ||
      (length >= kMarkLength &&
       std::strcmp(fitted.text + length - kMarkLength, kModifiedMark) == 0)) {
    return fitted;
  }
  // A name too long to show whole beside the mark is fitted to less room,
  // a unit at a time, until the mark fits after it: the mark always shows.
  text[std::strlen(text) - kMarkLength] = '\0';
  for (double nameRoom = room - 1; nameRoom > 0; nameRoom -= 1) {
    FittedText name = fitText(text, view.textSize, nameRoom);
    // The size of the mark counts its terminator, so this is exactly the space strcat needs. A
    // longer name is passed over for a shorter one.
    if (std::strlen(name.text) + sizeof kModifiedMark > sizeof name.text) {
      continue;
    }
    std::strcat(name.text, kModifiedMark);
    if (inkWidth(name.text, name.size) <= room) return name;
  }
  // With no room for any of the name, the mark stands alone without its first character.
  return fitText(kModifiedMark + 1, view.textSize, room);
}

void Panel::drawValueText(cairo_t* cr, int index) const {
  const View& view = kViews[index];
  const FittedText shown = valueText(index);
  cairo_.setSourceRgb(cr, view.colour.red, view.colour.green, view.colour.blue);
  drawText(cairo_, cr, shown.text, view.x + view.width / 2.0,
           view.y + view.height / 2.0, shown.size);
}

void Panel::drawField(cairo_t* cr, const View& view) const {
  const layout::Colour& back = refused_ ? kRefusedColour : kFieldColour;
  cairo_.save(cr);
  cairo_.setSourceRgb(cr, back.red, back.green, back.blue);
  cairo_.rectangle(cr, view.x + 2, view.y + 2, view.width - 4, view.height - 4);
  cairo_.fill(cr);
  const double size = view.textSize;
  const double width = textWidth(fieldText_, size);
  // The left edge of the centred text, from which both the selection and the cursor are placed.
  const double left = view.x + view.width / 2.0 - width / 2;
  const double middle = view.y + view.height / 2.0;
  if (selected_ && fieldText_[0] != '\0') {
    cairo_.setSourceRgb(cr, kSelectionColour.red, kSelectionColour.green,
                        kSelectionColour.blue);
    cairo_.rectangle(cr, left - 2, middle - size / 2 - 2, width + 4, size + 4);
    cairo_.fill(cr);
  }
  cairo_.setSourceRgb(cr, view.colour.red, view.colour.green, view.colour.blue);
  drawText(cairo_, cr, fieldText_, view.x + view.width / 2.0, middle, size);
  if (!selected_) {
    char before[kFieldBytes + 1];
    std::memcpy(before, fieldText_, cursor_);
    before[cursor_] = '\0';
    // The width of the text before the cursor gives its place. There is no cursor while the text
    // is selected.
    const double x = left + textWidth(before, size);
    cairo_.setLineWidth(cr, 1.0);
    cairo_.moveTo(cr, x, middle - size / 2 - 1);
    cairo_.lineTo(cr, x, middle + size / 2 + 1);
    cairo_.stroke(cr);
  }
  cairo_.restore(cr);
}

void Panel::drawSizeButton(cairo_t* cr) const {
  const View& b = kSizeButton;
  cairo_.save(cr);
  cairo_.setSourceRgb(cr, kFieldColour.red, kFieldColour.green,
                      kFieldColour.blue);
  cairo_.rectangle(cr, b.x, b.y, b.width, b.height);
  cairo_.fill(cr);
  cairo_.setSourceRgb(cr, b.colour.red, b.colour.green, b.colour.blue);
  cairo_.setLineWidth(cr, 1.0);
  // Moved in by half a unit, so that the line, one unit wide, covers whole pixels at scale 1 and
  // stays inside the button.
  cairo_.rectangle(cr, b.x + 0.5, b.y + 0.5, b.width - 1, b.height - 1);
  cairo_.stroke(cr);
  char text[16];
  std::snprintf(text, sizeof text, "%d %%", size_);
  drawText(cairo_, cr, text, b.x + b.width / 2.0, b.y + b.height / 2.0,
           b.textSize);
  cairo_.restore(cr);
}

void Panel::drawWave(cairo_t* cr, const View& view,
                     const PixelRect& area) const {
  const Box box = waveBox(view);
  const auto xOf = [&](double phase) { return box.left + phase * box.width; };
  const auto yOf = [&](double gain) {
    return box.top + (1 - gain) * box.height;
  };
  cairo_.save(cr);
  cairo_.setLineCap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_.setLineJoin(cr, CAIRO_LINE_JOIN_ROUND);
  // Faint lines at full gain, half and silence, and at each quarter of the
  // cycle; on whole units and a half, so that they are sharp at scale 1.
  cairo_.setSourceRgb(cr, kGridColour.red, kGridColour.green,
                      kGridColour.blue);
  cairo_.setLineWidth(cr, 1.0);
  cairo_.newPath(cr);
  for (int i = 0; i <= 2; ++i) {
    const double y = std::floor(yOf(i / 2.0)) + 0.5;
    cairo_.moveTo(cr, box.left, y);
    cairo_.lineTo(cr, box.left + box.width, y);
  }
  for (int i = 1; i <= 3; ++i) {
    const double x = std::floor(xOf(i / 4.0)) + 0.5;
    cairo_.moveTo(cr, x, box.top);
    cairo_.lineTo(cr, x, box.top + box.height);
  }
  cairo_.stroke(cr);

  // The Pattern's bars under the curves.
  bars_.draw(cairo_, cr, box, &values_[layout::kFirstStepParameter],
             playingStep_);

  // The curves, only where they cross `area` (a dot's small area is drawn
  // again with a few of their points, not all).
  const double perPoint = box.width / (wavePoints_ - 1);
  // Widened on both sides, since a curve's line reaches beyond its points; without the margin its
  // edge would be missing where the area ends.
  const double from = static_cast<double>(area.x) / scale_ - 2 * kCurveWidth;
  const double to =
      static_cast<double>(area.x + area.width) / scale_ + 2 * kCurveWidth;
  int first = static_cast<int>(std::floor((from - box.left) / perPoint));
  int last = static_cast<int>(std::ceil((to - box.left) / perPoint));
  // An area beside the box leaves `first` at or beyond `last`, and the curves are then skipped.
  if (first < 0) first = 0;
  if (last > wavePoints_ - 1) last = wavePoints_ - 1;
  const layout::Colour colours[2] = {view.colour, layout::kRightCurve};
  const int channels = bothChannels_ ? 2 : 1;
  cairo_.setLineWidth(cr, kCurveWidth);
  // The right under the left.
  for (int channel = channels - 1; channel >= 0 && first < last; --channel) {
    const layout::Colour& c = colours[channel];
    cairo_.setSourceRgb(cr, c.red, c.green, c.blue);
    cairo_.newPath(cr);
    for (int i = first; i <= last; ++i) {
      const double x = box.left + i * perPoint;
      const double y = yOf(wave_[channel][i]);
      if (i == first) {
        cairo_.moveTo(cr, x, y);
      } else {
        cairo_.lineTo(cr, x, y);
      }
    }
    cairo_.stroke(cr);
  }
  // The dots where the sound is in the cycle, each on its curve.
  for (int channel = channels - 1; channel >= 0; --channel) {
    const Point centre = dots_[channel];
    // Testing the dot's whole area, rim included, finds a dot whose centre lies outside `area`.
    if (centre.x < 0 || !overlaps(dotArea(centre), area)) continue;
    const double x = static_cast<double>(centre.x) / scale_;
    const double y = static_cast<double>(centre.y) / scale_;
    cairo_.newPath(cr);
    cairo_.arc(cr, x, y, kDotRadius + 1, 0, 2 * kPi);
    cairo_.setSourceRgb(cr, kDotRimColour.red, kDotRimColour.green,
                        kDotRimColour.blue);
    cairo_.fill(cr);
    const layout::Colour& c = colours[channel];
    cairo_.arc(cr, x, y, kDotRadius, 0, 2 * kPi);
    cairo_.setSourceRgb(cr, c.red, c.green, c.blue);
    cairo_.fill(cr);
  }
  // Which curve is which, in the column at the right.
  if (bothChannels_) {
    const double x = box.left + box.width + kWaveLegendWidth / 2 + 1;
    const double middle = box.top + box.height / 2;
    const char* marks[2] = {"L", "R"};
    for (int channel = 0; channel < 2; ++channel) {
      const layout::Colour& c = colours[channel];
      cairo_.setSourceRgb(cr, c.red, c.green, c.blue);
      drawText(cairo_, cr, marks[channel], x,
               middle + (channel == 0 ? -8 : 8), 8);
    }
  }
  cairo_.restore(cr);
}

void Panel::drawView(cairo_t* cr, const Pictures& pictures, int index,
                     const PixelRect& area) const {
  const View& view = kViews[index];
  // Views without a parameter have -1 there, which must not be used to look up a value.
  const bool on = view.parameter >= 0 && values_[view.parameter] >= 0.5;
  switch (view.kind) {
    case ViewKind::kPicture:
    case ViewKind::kButton:
      // A button looks the same on and off; the bypass has a light beside it to show its state.
      drawPicture(cr, pictures, view.pictures[0], view.x, view.y);
      break;
    case ViewKind::kLabel:
      cairo_.setSourceRgb(cr, view.colour.red, view.colour.green,
                          view.colour.blue);
      drawText(cairo_, cr, view.text, view.x + view.width / 2.0,
               view.y + view.height / 2.0, view.textSize);
      break;
    case ViewKind::kLed:
    case ViewKind::kSwitch:
      drawPicture(cr, pictures, view.pictures[on ? 1 : 0], view.x, view.y);
      break;
    case ViewKind::kKnob:
      drawKnob(cr, pictures, view);
      break;
    case ViewKind::kValue:
      drawPicture(cr, pictures, view.pictures[0], view.x, view.y);
      if (index == field_) {
        drawField(cr, view);
      } else {
        drawValueText(cr, index);
      }
      break;
    case ViewKind::kStepper:
      drawPicture(cr, pictures, view.pictures[0], view.x, view.y);
      drawPicture(cr, pictures, view.pictures[1], view.x, view.y);
      drawValueText(cr, index);
      break;
    case ViewKind::kMeter: {
      drawPicture(cr, pictures, view.pictures[0], view.x, view.y);
      // Back from pixels to units. With 148 pixels at scale 2, 74 units are lit and the clip
      // starts at 64 + 296 - 74 = 286, so the picture is uncovered from the bottom up.
      const double lit = static_cast<double>(meterPixels_) / scale_;
      if (lit > 0) {
        cairo_.save(cr);
        cairo_.rectangle(cr, view.x, view.y + view.height - lit, view.width,
                         lit);
        cairo_.clip(cr);
        drawPicture(cr, pictures, view.pictures[1], view.x, view.y);
        cairo_.restore(cr);
      }
      break;
    }
    case ViewKind::kArea:
      // Takes input for the views it lies under; draws nothing.
      break;
    case ViewKind::kWave:
      // On the screen the background has there.
      drawWave(cr, view, area);
      break;
  }
}

}  // namespace quorvel
