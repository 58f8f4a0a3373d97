#include "plugin/editor/panel.h"

#include <cmath>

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
constexpr double kKnobSweep = 1.5 * kPi;
bool takesInput(ViewKind kind) {
  return kind == ViewKind::kKnob || kind == ViewKind::kSwitch ||
         kind == ViewKind::kButton || kind == ViewKind::kStepper ||
         kind == ViewKind::kArea;
}

// Whether a view of `kind` draws its parameter's value.
bool showsValue(ViewKind kind) {
  return kind != ViewKind::kMeter && kind != ViewKind::kArea;
}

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
  const int entry =
      static_cast<int>(std::floor(clampUnit(normalized) * (steps + 1)));
  return entry > steps ? steps : entry;
}

double valueOfEntry(int entry, int steps) {
  return static_cast<double>(entry) / steps;
}

}  // namespace

Panel::Panel(const CairoFunctions& cairo, EditTarget& target)
    : cairo_(cairo), target_(target) {
  for (int id = 0; id < kParameterCount; ++id) {
    values_[id] = target_.defaultValue(id);
  }
}

void Panel::setScale(int scale) {
  scale_ = scale == 2 ? 2 : 1;
  meterPixels_ = meterPixelsFor(meterDb_);
  markAll();
}

void Panel::markAll() {
  dirty_.clear();
  dirty_.add({0, 0, width(), height()});
}

void Panel::markView(int index) {
  const View& v = kViews[index];
  dirty_.add({v.x * scale_, v.y * scale_, v.width * scale_, v.height * scale_});
}

void Panel::markParameter(int id) {
  for (int i = 0; i < layout::kViewCount; ++i) {
    if (kViews[i].parameter == id && showsValue(kViews[i].kind)) {
      markView(i);
    }
  }
}

void Panel::refresh(double seconds) {
  const int meter = meterParameter();
  for (int id = 0; id < kParameterCount; ++id) {
    if (id != meter) show(id, target_.value(id));
  }
  if (meter >= 0) showLevel(target_.value(meter), seconds);
}

void Panel::show(int id, double normalized) {
  if (id < 0 || id >= kParameterCount || id == meterParameter()) return;
  normalized = clampUnit(normalized);
  if (values_[id] == normalized) return;
  values_[id] = normalized;
  markParameter(id);
}

int Panel::meterPixelsFor(double db) const {
  const int index = meterView();
  if (index < 0) return 0;
  const double fraction = (db - kMeterFloorDb) / -kMeterFloorDb;
  return static_cast<int>(
      std::lround(clampUnit(fraction) * kViews[index].height * scale_));
}

void Panel::showLevel(double peak, double seconds) {
  const double db = peak > 0.0 ? 20.0 * std::log10(peak) : kMeterFloorDb;
  const double elapsed = seconds > meterSeconds_ ? seconds - meterSeconds_ : 0;
  const double fallen = meterDb_ - kMeterFallDbPerSecond * elapsed;
  meterDb_ = db > fallen ? db : fallen;
  if (meterDb_ < kMeterFloorDb) meterDb_ = kMeterFloorDb;
  if (meterDb_ > 0.0) meterDb_ = 0.0;
  meterSeconds_ = seconds;
  const int pixels = meterPixelsFor(meterDb_);
  if (pixels == meterPixels_) return;
  meterPixels_ = pixels;
  values_[meterParameter()] = peak;
  markView(meterView());
}

int Panel::controlAt(int x, int y) const {
  const double ux = static_cast<double>(x) / scale_;
  const double uy = static_cast<double>(y) / scale_;
  for (int i = layout::kViewCount - 1; i >= 0; --i) {
    const View& v = kViews[i];
    if (takesInput(v.kind) && ux >= v.x && ux < v.x + v.width && uy >= v.y &&
        uy < v.y + v.height) {
      return i;
    }
  }
  return -1;
}

void Panel::edit(int id, double normalized) {
  normalized = target_.snap(id, clampUnit(normalized));
  target_.performEdit(id, normalized);
  show(id, normalized);
}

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
    int entry = entryAt(values_[id], steps) + direction;
    if (entry < 0) entry = 0;
    if (entry > steps) entry = steps;
    gesture(id, valueOfEntry(entry, steps));
  }
}

void Panel::press(int x, int y, Button button, bool shift, std::uint32_t time) {
  const int index = controlAt(x, y);
  if (index < 0 || dragView_ >= 0) return;
  const View& view = kViews[index];
  const int id = view.parameter;
  if (button == Button::kWheelUp || button == Button::kWheelDown) {
    step(view, button == Button::kWheelUp ? 1 : -1, shift);
    return;
  }
  if (button != Button::kLeft) return;
  const bool doubleClick =
      index == lastPressView_ && time - lastPressTime_ <= kDoubleClickMs;
  lastPressView_ = doubleClick ? -1 : index;
  lastPressTime_ = time;
  switch (view.kind) {
    case ViewKind::kKnob:
      if (doubleClick) {
        gesture(id, target_.defaultValue(id));
      } else {
        target_.beginEdit(id);
        dragView_ = index;
        dragLastY_ = y;
        dragValue_ = values_[id];
      }
      break;
    case ViewKind::kSwitch:
    case ViewKind::kButton:
    case ViewKind::kArea:
      gesture(id, values_[id] >= 0.5 ? 0.0 : 1.0);
      break;
    case ViewKind::kStepper: {
      const int ux = x / scale_ - view.x;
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
    default:
      break;
  }
}

void Panel::motion(int, int y, bool shift) {
  if (dragView_ < 0) return;
  const int id = kViews[dragView_].parameter;
  const double units = static_cast<double>(dragLastY_ - y) / scale_;
  dragLastY_ = y;
  dragValue_ =
      clampUnit(dragValue_ + units * (shift ? kFineDragPerUnit : kDragPerUnit));
  if (target_.snap(id, dragValue_) != values_[id]) edit(id, dragValue_);
}

void Panel::release(Button button) {
  if (button == Button::kLeft) cancelGesture();
}

void Panel::cancelGesture() {
  if (dragView_ < 0) return;
  target_.endEdit(kViews[dragView_].parameter);
  dragView_ = -1;
}

void Panel::draw(cairo_t* cr, const Pictures& pictures,
                 const PixelRect& area) const {
  cairo_.save(cr);
  cairo_.rectangle(cr, area.x, area.y, area.width, area.height);
  cairo_.clip(cr);
  cairo_.scale(cr, scale_, scale_);
  drawPicture(cr, pictures, layout::kBackground, 0, 0);
  for (int i = 0; i < layout::kViewCount; ++i) {
    const View& v = kViews[i];
    // Strokes of text and anti-aliased edges reach a little beyond.
    const PixelRect bounds = {(v.x - 2) * scale_, (v.y - 2) * scale_,
                              (v.width + 4) * scale_, (v.height + 4) * scale_};
    if (overlaps(bounds, area)) drawView(cr, pictures, i);
  }
  cairo_.restore(cr);
}

void Panel::drawPicture(cairo_t* cr, const Pictures& pictures,
                        layout::Picture picture, double x, double y) const {
  if (picture < 0 || picture >= layout::kPictureCount) return;
  const layout::PictureFile& file = layout::kPictureFiles[picture];
  cairo_surface_t* surface = pictures.get(picture);
  cairo_.save(cr);
  cairo_.translate(cr, x, y);
  if (surface == nullptr) {
    // A plain shape where the picture should be.
    cairo_.setSourceRgb(cr, 0.25, 0.26, 0.30);
    cairo_.rectangle(cr, 0, 0, file.width, file.height);
  } else {
    const double scale = pictures.scale();
    cairo_.scale(cr, 1.0 / scale, 1.0 / scale);
    cairo_.setSourceSurface(cr, surface, 0, 0);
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
  cairo_.rotate(cr, kKnobStart + kPi / 2 + value * kKnobSweep);
  drawPicture(cr, pictures, view.pictures[2], -cap.width / 2.0,
              -cap.height / 2.0);
  cairo_.restore(cr);
}

double Panel::textRoom(const View& view) {
  const int arrows = view.kind == ViewKind::kStepper ? kStepperArrowWidth : 0;
  return view.width - 2 * arrows - 2 * kTextMargin;
}

FittedText Panel::valueText(int index) const {
  const View& view = kViews[index];
  char text[64];
  target_.text(view.parameter, values_[view.parameter], text, sizeof text);
  return fitText(text, view.textSize, textRoom(view));
}

void Panel::drawValueText(cairo_t* cr, int index) const {
  const View& view = kViews[index];
  const FittedText shown = valueText(index);
  cairo_.setSourceRgb(cr, view.colour.red, view.colour.green, view.colour.blue);
  drawText(cairo_, cr, shown.text, view.x + view.width / 2.0,
           view.y + view.height / 2.0, shown.size);
}

void Panel::drawView(cairo_t* cr, const Pictures& pictures, int index) const {
  const View& view = kViews[index];
  const bool on = view.parameter >= 0 && values_[view.parameter] >= 0.5;
  switch (view.kind) {
    case ViewKind::kPicture:
    case ViewKind::kButton:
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
      drawValueText(cr, index);
      break;
    case ViewKind::kStepper:
      drawPicture(cr, pictures, view.pictures[0], view.x, view.y);
      drawPicture(cr, pictures, view.pictures[1], view.x, view.y);
      drawValueText(cr, index);
      break;
    case ViewKind::kMeter: {
      drawPicture(cr, pictures, view.pictures[0], view.x, view.y);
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
  }
}

}  // namespace quorvel
