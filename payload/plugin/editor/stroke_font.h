#ifndef QUORVEL_PLUGIN_EDITOR_STROKE_FONT_H_
#define QUORVEL_PLUGIN_EDITOR_STROKE_FONT_H_

#include "plugin/editor/libraries.h"

namespace quorvel {

// The panel's lettering: capitals, digits and a few signs drawn as strokes
// on a grid 4 units wide and 6 high. It is drawn by hand rather than with
// cairo's text functions because those go through fontconfig and whatever
// fonts a machine has, so the panel would look different on every machine
// and not at all on one without fonts; strokes look the same everywhere.
// Lower-case letters are drawn as capitals; a sign it lacks as a space.

// Width of `text` at letter height `size`.
double textWidth(const char* text, double size);

// Draws `text` with letters `size` high, centred on (centreX, centreY), in
// the current source colour.
void drawText(const CairoFunctions& cairo, cairo_t* cr, const char* text,
              double centreX, double centreY, double size);

}  // namespace quorvel

#endif  // QUORVEL_PLUGIN_EDITOR_STROKE_FONT_H_
