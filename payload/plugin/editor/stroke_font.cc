#include "plugin/editor/stroke_font.h"

#include <cstring>

namespace quorvel {
namespace {

// One glyph: the character (its code point) and its strokes, separated by
// spaces, each a run of points written as two digits, x (0 to 4) then y (0
// at the top to 6).
struct Glyph {
  int letter;
  const char* strokes;
};

constexpr int kDegreeSign = 0xB0;

const Glyph kGlyphs[] = {
    {'A', "060110304146 0343"},
    {'B', "0006 003041423303 3344453606"},
    {'C', "4130100105163645"},
    {'D', "00304145360600"},
    {'E', "40000646 0333"},
    {'F', "400006 0333"},
    {'G', "41301001051636454323"},
    {'H', "0006 4046 0343"},
    {'I', "1030 2026 1636"},
    {'J', "4045361605"},
    {'K', "0006 4003 0346"},
    {'L', "000646"},
    {'M', "0600234046"},
    {'N', "06004640"},
    {'O', "103041453616050110"},
    {'P', "06003041423303"},
    {'Q', "103041453616050110 2446"},
    {'R', "06003041423303 2346"},
    {'S', "413010010213334445361605"},
    {'T', "0040 2026"},
    {'U', "000516364540"},
    {'V', "002640"},
    {'W', "0016233640"},
    {'X', "0046 4006"},
    {'Y', "0023 4023 2326"},
    {'Z', "00400646"},
    {'0', "103041453616050110 3115"},
    {'1', "112026 1636"},
    {'2', "01103041420646"},
    {'3', "01103041423313 334445361605"},
    {'4', "300444 3236"},
    {'5', "4000033344453606"},
    {'6', "30100105163645443303"},
    {'7', "004016"},
    {'8', "103041423313020110 1304051636454433"},
    {'9', "43130201103041453616"},
    {'.', "1516"},
    {'-', "1333"},
    {'+', "1333 2224"},
    {'/', "4006"},
    {'%', "4006 0010110100 3545463635"},
    // Raised, as marks are: three strokes crossing at the line's third.
    {'*', "2024 0143 0341"},
    // A small ring at the top of the line.
    {kDegreeSign, "1021120110"},
};

constexpr double kAdvance = 5.5;        // units from one letter to the next
constexpr double kNarrowAdvance = 3.5;  // for '.' and ' '

const char* strokesOf(int c) {
  if (c >= 'a' && c <= 'z') c = c - 'a' + 'A';
  for (const Glyph& glyph : kGlyphs) {
    if (glyph.letter == c) return glyph.strokes;
  }
  return "";
}

double advanceOf(int c) {
  return c == '.' || c == ' ' || c == kDegreeSign ? kNarrowAdvance : kAdvance;
}

// Whether `byte` continues a character of UTF-8 rather than starting one.
bool continues(char byte) { return (byte & 0xC0) == 0x80; }

// The character that starts at `s` (UTF-8), its bytes counted into
// `*length`. A byte that starts no well-formed character is a character of
// its own, one no glyph has.
int decode(const char* s, int* length) {
  const auto lead = static_cast<unsigned char>(s[0]);
  int count = lead < 0x80   ? 1
              : lead < 0xC0 ? 0
              : lead < 0xE0 ? 2
              : lead < 0xF0 ? 3
              : lead < 0xF8 ? 4
                            : 0;
  int c = count == 1   ? lead
          : count == 2 ? lead & 0x1F
          : count == 3 ? lead & 0x0F
                       : lead & 0x07;
  for (int i = 1; i < count; ++i) {
    if (!continues(s[i])) {
      count = 0;
      break;
    }
    c = (c << 6) | (static_cast<unsigned char>(s[i]) & 0x3F);
  }
  if (count == 0) {
    *length = 1;
    return -1;
  }
  *length = count;
  return c;
}

// The largest length up to `length` at which `text` may be cut: not inside
// a character.
std::size_t boundaryAtMost(const char* text, std::size_t length) {
  while (length > 0 && continues(text[length])) --length;
  return length;
}

}  // namespace

double textWidth(const char* text, double size) {
  const double unit = size / 6;
  double units = 0;
  int length = 0;
  for (const char* c = text; *c != '\0'; c += length) {
    units += advanceOf(decode(c, &length));
  }
  // No spacing after the last letter.
  if (text[0] != '\0') units -= 1.5;
  return units * unit;
}

double lineWidth(double size) { return size < 12 ? 1.3 : size / 9; }

double inkWidth(const char* text, double size) {
  return text[0] == '\0' ? 0.0 : textWidth(text, size) + lineWidth(size);
}

namespace {

// Copies `from` into `to` (room for 64 bytes), cut to fit.
void copyCut(const char* from, char* to) {
  std::size_t length = std::strlen(from);
  if (length > 63) length = boundaryAtMost(from, 63);
  std::memcpy(to, from, length);
  to[length] = '\0';
}

// Sets `fitted` to `text` at the largest size from `size` down to
// `smallest` that fits `room`; false when none does.
bool fitSize(const char* text, double size, double smallest, double room,
             FittedText& fitted) {
  for (double s = size; s >= smallest - 1e-9; s -= kSizeStep) {
    if (inkWidth(text, s) <= room) {
      copyCut(text, fitted.text);
      fitted.size = s;
      return true;
    }
  }
  return false;
}

// The short form of `text` into `out` (room for 64 bytes): every word
// after the first cut to its first letter.
void shortForm(const char* text, char* out) {
  int n = 0;
  bool firstWord = true;
  bool wordStart = true;
  int length = 0;
  for (const char* c = text; *c != '\0'; c += length) {
    decode(c, &length);
    if (*c == ' ') {
      firstWord = false;
      wordStart = true;
      // One space between words, however many there were.
      if (n > 0 && out[n - 1] != ' ') {
        if (n == 63) break;
        out[n++] = ' ';
      }
      continue;
    }
    if (firstWord || wordStart) {
      if (n + length > 63) break;
      std::memcpy(out + n, c, length);
      n += length;
    }
    wordStart = false;
  }
  if (n > 0 && out[n - 1] == ' ') --n;
  out[n] = '\0';
}

}  // namespace

FittedText fitText(const char* text, double size, double room) {
  FittedText fitted;
  const double smallest = size * kSmallestShare;
  if (fitSize(text, size, smallest, room, fitted)) return fitted;
  char brief[64];
  shortForm(text, brief);
  if (fitSize(brief, size, smallest, room, fitted)) return fitted;
  // Cut, at the smallest size, with room left for the dots.
  fitted.size = smallest;
  // Room for the dots and the end in fitted.text.
  std::size_t length = std::strlen(brief);
  if (length > sizeof fitted.text - 3) {
    length = boundaryAtMost(brief, sizeof fitted.text - 3);
  }
  for (; length > 0; length = boundaryAtMost(brief, length - 1)) {
    std::memcpy(fitted.text, brief, length);
    std::strcpy(fitted.text + length, "..");
    if (inkWidth(fitted.text, smallest) <= room) return fitted;
  }
  fitted.text[0] = '\0';
  return fitted;
}

void drawText(const CairoFunctions& cairo, cairo_t* cr, const char* text,
              double centreX, double centreY, double size) {
  const double unit = size / 6;
  double x = centreX - textWidth(text, size) / 2;
  const double top = centreY - size / 2;
  cairo.save(cr);
  cairo.setLineWidth(cr, lineWidth(size));
  cairo.setLineCap(cr, CAIRO_LINE_CAP_ROUND);
  cairo.setLineJoin(cr, CAIRO_LINE_JOIN_ROUND);
  cairo.newPath(cr);
  int length = 0;
  for (const char* c = text; *c != '\0'; c += length) {
    const int letter = decode(c, &length);
    const char* s = strokesOf(letter);
    bool first = true;
    for (; *s != '\0'; ++s) {
      if (*s == ' ') {
        first = true;
        continue;
      }
      if (s[1] == '\0') break;
      const double px = x + (s[0] - '0') * unit;
      const double py = top + (s[1] - '0') * unit;
      if (first) {
        cairo.moveTo(cr, px, py);
      } else {
        cairo.lineTo(cr, px, py);
      }
      first = false;
      ++s;
    }
    x += advanceOf(letter) * unit;
  }
  cairo.stroke(cr);
  cairo.restore(cr);
}

}  // namespace quorvel
