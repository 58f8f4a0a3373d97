#ifndef QUORVEL_PLUGIN_EDITOR_STROKE_FONT_H_
#define QUORVEL_PLUGIN_EDITOR_STROKE_FONT_H_

#include "plugin/editor/libraries.h"

namespace quorvel {

// The panel's lettering: capitals, digits and a few signs (the degree sign
// among them) drawn as strokes on a grid 4 units wide and 6 high. It is
// drawn by hand rather than with cairo's text functions because those go
// through fontconfig and whatever fonts a machine has, so the panel would
// look different on every machine and not at all on one without fonts;
// strokes look the same everywhere. Texts are UTF-8; lower-case letters are
// drawn as capitals, and a character it lacks (or a byte that is not
// UTF-8) as a space.

// Width of `text` at letter height `size`.
double textWidth(const char* text, double size);

// Width of the strokes of letters `size` high.
double lineWidth(double size);

// Width of the ink of `text` at letter height `size`: its letters and the
// round ends of their strokes, which reach half a line beyond each side.
double inkWidth(const char* text, double size);

// A text as it is shown in a box: what is drawn, and at what letter size.
struct FittedText {
  char text[64];
  double size;
};

// The smallest share of its own letter size a text is shrunk to.
constexpr double kSmallestShare = 0.8;

// `text` fitted to `room` units of ink: as it is, with letters `size` high
// or smaller, down to kSmallestShare of that; else its short form, every
// word after the first cut to its first letter ("1/16 triplet" becomes
// "1/16 t"), likewise; else the short form at the smallest size, cut and
// ended with "..". Letter sizes go down in steps of kSizeStep. Texts are
// cut between characters, never inside one.
FittedText fitText(const char* text, double size, double room);
constexpr double kSizeStep = 0.25;

// Draws `text` with letters `size` high, centred on (centreX, centreY), in
// the current source colour.
void drawText(const CairoFunctions& cairo, cairo_t* cr, const char* text,
              double centreX, double centreY, double size);

}  // namespace quorvel

#endif  // QUORVEL_PLUGIN_EDITOR_STROKE_FONT_H_
