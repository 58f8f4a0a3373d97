// The panel's part for the Pattern's bars on the wave display: when they
// show, and how clicks and drags on them edit the steps' levels.
#include <cmath>

#include "plugin/editor/panel.h"

namespace quorvel {
namespace {

using layout::kViews;
using layout::View;
using layout::ViewKind;

int waveIndex() {
  for (int i = 0; i < layout::kViewCount; ++i) {
    if (kViews[i].kind == ViewKind::kWave) return i;
  }
  return -1;
}

}  // namespace

bool Panel::patternShown() const {
  const int steps = target_.stepCount(layout::kShapeParameter);
  if (steps <= 0) return false;
  const double value = values_[layout::kShapeParameter];
  int entry = static_cast<int>(std::floor(value * (steps + 1)));
  if (entry > steps) entry = steps;
  return entry == layout::kPatternEntry;
}

void Panel::markBar(int step) {
  const int index = waveIndex();
  if (step < 0 || index < 0) return;
  const Box box = waveBox(kViews[index]);
  double left = 0;
  double right = 0;
  for (int part = 0; part < 2 && bars_.barSpan(box, step, part, &left, &right);
       ++part) {
    const int x = static_cast<int>(std::floor(left * scale_)) - 1;
    const int y = static_cast<int>(std::floor(box.top * scale_)) - 1;
    dirty_.add({x, y, static_cast<int>(std::ceil(right * scale_)) - x + 2,
                static_cast<int>(std::ceil(box.height * scale_)) + 3});
  }
}

// A press on the bars sets the level of the step under the pointer to the
// pointer's height and opens a drag; a double-click on the same bar sets
// the step full if it was below half before the double-click's first
// press, else off.
void Panel::pressBars(int index, int x, int y, bool doubleClick) {
  const Box box = waveBox(kViews[index]);
  const double ux = static_cast<double>(x) / scale_;
  const double uy = static_cast<double>(y) / scale_;
  const int step = bars_.stepAt(box, ux);
  if (step < 0) return;
  const int id = layout::kFirstStepParameter + step;
  if (doubleClick && step == lastPressStep_) {
    lastPressStep_ = -1;
    gesture(id, levelBeforePress_ >= 0.5 ? 0.0 : 1.0);
    return;
  }
  // A second press on another bar is a click of its own, and may start a
  // double-click.
  lastPressView_ = index;
  lastPressStep_ = step;
  levelBeforePress_ = values_[id];
  barDrag_ = true;
  barStep_ = step;
  target_.beginEdit(id);
  edit(id, PatternBars::levelAt(box, uy));
}

// A drag across the bars: one gesture for each bar the pointer is over,
// begun as it enters the bar and ended as it leaves.
void Panel::dragBars(int x, int y) {
  const int index = waveIndex();
  if (index < 0) return;
  const Box box = waveBox(kViews[index]);
  const double ux = static_cast<double>(x) / scale_;
  const double uy = static_cast<double>(y) / scale_;
  const int step = bars_.stepAt(box, ux);
  const double level = PatternBars::levelAt(box, uy);
  if (step != barStep_) {
    if (barStep_ >= 0) target_.endEdit(layout::kFirstStepParameter + barStep_);
    barStep_ = step;
    if (step < 0) return;
    target_.beginEdit(layout::kFirstStepParameter + step);
    edit(layout::kFirstStepParameter + step, level);
    return;
  }
  if (step < 0) return;
  const int id = layout::kFirstStepParameter + step;
  if (target_.snap(id, level) != values_[id]) edit(id, level);
}

void Panel::endBarGesture() {
  if (!barDrag_) return;
  barDrag_ = false;
  if (barStep_ >= 0) target_.endEdit(layout::kFirstStepParameter + barStep_);
  barStep_ = -1;
}

}  // namespace quorvel
