#ifndef QUORVEL_PLUGIN_EDITOR_PATTERN_BARS_H_
#define QUORVEL_PLUGIN_EDITOR_PATTERN_BARS_H_

#include "plugin/editor/edit_target.h"
#include "plugin/editor/layout.h"
#include "plugin/editor/libraries.h"

namespace quorvel {

// A rectangle in panel units.
struct UnitBox {
  double left;
  double top;
  double width;
  double height;
};

// The Pattern's steps drawn as bars on the wave display: which step each of
// the display's sampled points plays (as EditTarget::stepAt says), where
// each step's bar is, which bar a point of the panel is over, and drawing
// them. Each bar stands as high in the display's box as its step's level, 0
// at the bottom to 1 at the top; with Offset a bar may be cut in two by the
// cycle's end, and with Symmetry the steps take their swung lengths.
class PatternBars {
 public:
  static constexpr int kMostPoints = 1024;
  // The fill of the bars, and of the step playing now: the displays' green
  // of their texts, dimmed toward the glass, under the curve's orange.
  static constexpr layout::Colour kBarColour = {0.13, 0.30, 0.24};
  static constexpr layout::Colour kPlayingBarColour = {0.22, 0.50, 0.40};
  // Panel units left clear between neighbouring bars.
  static constexpr double kGap = 1.0;

  // Asks `target` for the step at `points` points from phase 0 to 1 (at
  // most kMostPoints); returns whether any differs from before.
  bool sample(EditTarget& target, int points);
  // No bars (Shape is not Pattern); returns whether there were.
  bool clear();
  bool shown() const { return points_ > 0; }
  int points() const { return points_; }
  int stepAtPoint(int point) const { return steps_[point]; }

  // The step whose bar is at panel unit `x` of `box`, or -1 outside the box
  // or with no bars.
  int stepAt(const UnitBox& box, double x) const;
  // The level at panel unit `y` of `box`: 1 at its top, 0 at its bottom,
  // and beyond them the nearer one.
  static double levelAt(const UnitBox& box, double y);
  // The left and right edges, in panel units, of the part `part` (0 or 1:
  // a bar the cycle's end cuts is in two parts) of step `step`'s bar; false
  // when it has no such part.
  bool barSpan(const UnitBox& box, int step, int part, double* left,
               double* right) const;

  // Draws the bars in `box`, step i at `levels[i]` (0 to 1), step
  // `playing` (-1 for none) brighter.
  void draw(const CairoFunctions& cairo, cairo_t* cr, const UnitBox& box,
            const double* levels, int playing) const;

 private:
  int points_ = 0;
  signed char steps_[kMostPoints] = {};
};

}  // namespace quorvel

#endif  // QUORVEL_PLUGIN_EDITOR_PATTERN_BARS_H_
