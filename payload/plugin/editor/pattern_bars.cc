/*
 * Keeps, for evenly spaced points across a box, which step the target plays at each, and turns
 * runs of equal steps into bars. Sampling fills the points and reports whether anything changed;
 * the position lookups and drawing read only that stored copy, so they show nothing until at least
 * two points are sampled.
 */
#include "plugin/editor/pattern_bars.h"

#include <cmath>

namespace quorvel {

bool PatternBars::sample(EditTarget& target, int points) {
  if (points > kMostPoints) points = kMostPoints;
  if (points < 2) return clear();
  bool changed = points != points_;
  for (int i = 0; i < points; ++i) {
    const int step = target.stepAt(static_cast<double>(i) / (points - 1));
    // Anything outside 0 to 127 becomes -1, no step, before the cast can wrap it.
    const signed char at =
        static_cast<signed char>(step >= 0 && step < 128 ? step : -1);
    changed = changed || at != steps_[i];
    steps_[i] = at;
  }
  points_ = points;
  return changed;
}

bool PatternBars::clear() {
  const bool had = points_ > 0;
  points_ = 0;
  return had;
}

int PatternBars::stepAt(const UnitBox& box, double x) const {
  // Written as a negation so that a NaN position also gives -1.
  if (points_ < 2 || !(x >= box.left && x <= box.left + box.width)) return -1;
  const double perPoint = box.width / (points_ - 1);
  long point = std::lround((x - box.left) / perPoint);
  if (point < 0) point = 0;
  if (point > points_ - 1) point = points_ - 1;
  return steps_[point];
}

// The inverse of the bar tops in draw(): with top 10 and height 40, y 20 gives 0.75.
double PatternBars::levelAt(const UnitBox& box, double y) {
  const double level = 1 - (y - box.top) / box.height;
  return level < 0.0 ? 0.0 : level > 1.0 ? 1.0 : level;
}

// Each point owns half a spacing on either side, cut at the box's ends: at spacing 2 from left 0,
// points 3 to 5 span 5 to 11.
bool PatternBars::barSpan(const UnitBox& box, int step, int part, double* left,
                          double* right) const {
  if (points_ < 2) return false;
  const double perPoint = box.width / (points_ - 1);
  int found = 0;
  for (int first = 0; first < points_;) {
    int last = first;
    while (last + 1 < points_ && steps_[last + 1] == steps_[first]) ++last;
    // The count moves on only for runs of this step, so part 1 is its second run.
    if (steps_[first] == step && found++ == part) {
      const double from = box.left + (first - 0.5) * perPoint;
      const double to = box.left + (last + 0.5) * perPoint;
      *left = from < box.left ? box.left : from;
      *right = to > box.left + box.width ? box.left + box.width : to;
      return true;
    }
    first = last + 1;
  }
  return false;
}

// `levels` must hold kStepParameterCount entries.
void PatternBars::draw(const CairoFunctions& cairo, cairo_t* cr,
                       const UnitBox& box, const double* levels,
                       int playing) const {
  if (points_ < 2) return;
  const double end = box.left + box.width;
  for (int step = 0; step < layout::kStepParameterCount; ++step) {
    const double level = levels[step] < 0.0   ? 0.0
                         : levels[step] > 1.0 ? 1.0
                                              : levels[step];
    if (level <= 0.0) continue;
    const layout::Colour& c = step == playing ? kPlayingBarColour : kBarColour;
    cairo.setSourceRgb(cr, c.red, c.green, c.blue);
    double left = 0;
    double right = 0;
    for (int part = 0; part < 2 && barSpan(box, step, part, &left, &right);
         ++part) {
      // A gap between neighbours, none at the box's ends.
      if (left > box.left) left += kGap / 2;
      if (right < end) right -= kGap / 2;
      // A bar no wider than its gaps is skipped.
      if (right <= left) continue;
      cairo.rectangle(cr, left, box.top + (1 - level) * box.height,
                      right - left, level * box.height);
      cairo.fill(cr);
    }
  }
}

}  // namespace quorvel
