#include "plugin/settings/parameter_text.h"

#include <cmath>
#include <cstring>

#include "plugin/settings/presets.h"

namespace quorvel {
namespace {

// The name of entry `index` of switch or list parameter `id`; null for
// none.
const char* entryName(vst3::ParamID id, int index) {
  if (id == kPresetId) return presetName(index);
  const Param& p = param(id);
  return p.names != nullptr && index >= 0 && index <= p.stepCount
             ? p.names[index]
             : nullptr;
}

// `wide` (UTF-16) as UTF-8 into `text` of `size` bytes, cut between
// characters.
void toUtf8(const vst3::char16* wide, char* text, int size) {
  int n = 0;
  for (int i = 0; wide[i] != 0; ++i) {
    unsigned c = wide[i];
    if (c >= 0xD800 && c < 0xDC00 && wide[i + 1] >= 0xDC00 &&
        wide[i + 1] < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (wide[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c < 0xE000) {
      c = 0xFFFD;  // half of a pair
    }
    char bytes[4];
    int count = 0;
    if (c < 0x80) {
      bytes[count++] = static_cast<char>(c);
    } else if (c < 0x800) {
      bytes[count++] = static_cast<char>(0xC0 | c >> 6);
      bytes[count++] = static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      bytes[count++] = static_cast<char>(0xE0 | c >> 12);
      bytes[count++] = static_cast<char>(0x80 | (c >> 6 & 0x3F));
      bytes[count++] = static_cast<char>(0x80 | (c & 0x3F));
    } else {
      bytes[count++] = static_cast<char>(0xF0 | c >> 18);
      bytes[count++] = static_cast<char>(0x80 | (c >> 12 & 0x3F));
      bytes[count++] = static_cast<char>(0x80 | (c >> 6 & 0x3F));
      bytes[count++] = static_cast<char>(0x80 | (c & 0x3F));
    }
    if (n + count > size - 1) break;
    std::memcpy(text + n, bytes, count);
    n += count;
  }
  text[n] = '\0';
}

// The degree sign, U+00B0, as simplify() writes it.
constexpr char kDegreeSign = static_cast<char>(0xB0);

// `text` in lower case without spaces into `out` (room for `size` bytes);
// false for text that is not printable ASCII or the degree sign, or too
// long.
bool simplify(const vst3::char16* text, char* out, int size) {
  int n = 0;
  for (int i = 0; text[i] != 0; ++i) {
    const vst3::char16 c = text[i];
    if (c == ' ') continue;
    if (n == size - 1) return false;
    if (c == 0xB0) {
      out[n++] = kDegreeSign;
      continue;
    }
    if (c < 0x20 || c > 0x7E) return false;
    out[n++] = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  }
  out[n] = '\0';
  return true;
}

void simplify(const char* text, char* out, int size) {
  vst3::char16 wide[64];
  copyText(text, wide);
  wide[63] = 0;
  simplify(wide, out, size);
}

// `value` rounded to `decimals` places as text, by hand: printf's decimal
// point depends on the host's locale, and the module links no C++ library
// for std::to_chars.
void writeFixed(double value, int decimals, char* out) {
  long scale = 1;
  for (int i = 0; i < decimals; ++i) scale *= 10;
  const long scaled = std::lround(std::fabs(value) * scale);
  int n = 0;
  if (value < 0 && scaled != 0) out[n++] = '-';
  char digits[24];
  int count = 0;
  for (long rest = scaled; count == 0 || rest > 0 || count <= decimals;
       rest /= 10) {
    digits[count++] = static_cast<char>('0' + rest % 10);
  }
  while (count > 0) {
    if (count == decimals) out[n++] = '.';
    out[n++] = digits[--count];
  }
  out[n] = '\0';
}

// A decimal number as typed: its digits as a whole number, and how many of
// them follow the point.
struct Decimal {
  bool negative = false;
  long long digits = 0;
  int places = 0;
};

// Reads a decimal number ("-12.75") at the start of `s`; the rest is left
// in `*end`. By hand for the same reasons as writeFixed.
bool readDecimal(const char* s, Decimal& number, const char** end) {
  Decimal read;
  if (*s == '-' || *s == '+') read.negative = *s++ == '-';
  int count = 0;
  for (; *s >= '0' && *s <= '9' && count < 18; ++s, ++count) {
    read.digits = read.digits * 10 + (*s - '0');
  }
  if (*s == '.') {
    for (++s; *s >= '0' && *s <= '9' && count < 18; ++s, ++count) {
      read.digits = read.digits * 10 + (*s - '0');
      ++read.places;
    }
  }
  if (count == 0 || (*s >= '0' && *s <= '9')) return false;
  number = read;
  *end = s;
  return true;
}

// `number` rounded to `places` places (half away from zero), in whole
// numbers, so that "6.985" is 6.99 whatever the nearest double is.
Decimal roundTo(Decimal number, int places) {
  if (number.places <= places) return number;
  long long cut = 1;
  for (; number.places > places; --number.places) cut *= 10;
  const long long tail = number.digits % cut;
  number.digits = number.digits / cut + (2 * tail >= cut ? 1 : 0);
  return number;
}

// The number's value. Its digits are divided once, so "0.25" comes out as
// exactly 0.25, and a rounded text as exactly the value snapPlain gives.
double valueOf(const Decimal& number) {
  double divisor = 1.0;
  for (int i = 0; i < number.places; ++i) divisor *= 10;
  const double whole = static_cast<double>(number.digits);
  return (number.negative ? -whole : whole) / divisor;
}

// The entry of list `p` (parameter `id`) that `s` (simplified) names, or -1.
// Besides the entries' own names, "0" and "1" name Off and On, and a note value
// may be written short: "1/4d" or "1/4." for dotted, "1/4t" for triplet.
int findEntry(vst3::ParamID id, const Param& p, const char* s) {
  char wanted[32];
  const int length = static_cast<int>(std::strlen(s));
  if (length >= static_cast<int>(sizeof wanted)) return -1;
  std::memcpy(wanted, s, length + 1);
  if ((id == kBypassId || id == kSyncId) && length == 1 &&
      (s[0] == '0' || s[0] == '1')) {
    return s[0] - '0';
  }
  if (id == kDivisionId && length > 1) {
    const char last = wanted[length - 1];
    const char* word = last == 'd' || last == '.' ? "dotted"
                       : last == 't'              ? "triplet"
                                                  : nullptr;
    const bool spelled =
        length > 6 &&
        (std::strcmp(wanted + length - 6, "dotted") == 0 ||
         (length > 7 && std::strcmp(wanted + length - 7, "triplet") == 0));
    if (word != nullptr && !spelled &&
        length - 1 + std::strlen(word) < sizeof wanted) {
      std::strcpy(wanted + length - 1, word);
    }
  }
  for (int i = 0; i <= p.stepCount; ++i) {
    char name[32];
    simplify(entryName(id, i), name, sizeof name);
    if (std::strcmp(name, wanted) == 0) return i;
  }
  return -1;
}

}  // namespace

bool format(vst3::ParamID id, double normalized, vst3::String128 text) {
  if (!isParam(id)) return false;
  const Param& p = param(id);
  const double plain = toPlain(id, normalized);
  char out[40];
  if (p.stepCount > 0) {
    std::strcpy(out, entryName(id, static_cast<int>(plain)));
  } else if (id == kOutputLevelId) {
    if (plain > 0.0) {
      writeFixed(20.0 * std::log10(plain), p.decimals, out);
    } else {
      std::strcpy(out, "-inf");
    }
    std::strcat(out, " dB");
  } else {
    // Degrees follow the number at once ("90°"), other units after a space.
    writeFixed(plain, p.decimals, out);
    const size_t length = std::strlen(out);
    if (p.dropsZeroDecimal && length > 2 &&
        std::strcmp(out + length - 2, ".0") == 0) {
      out[length - 2] = '\0';
    }
    if (static_cast<unsigned char>(p.units[0]) < 0x80) std::strcat(out, " ");
    std::strcat(out, p.units);
  }
  copyText(out, text);
  return true;
}

bool parse(vst3::ParamID id, const vst3::char16* text, double& normalized) {
  if (!isParam(id) || text == nullptr) return false;
  const Param& p = param(id);
  char s[64];
  if (!simplify(text, s, sizeof s)) return false;
  if (p.stepCount > 0) {
    const int entry = findEntry(id, p, s);
    if (entry < 0) return false;
    normalized = toNormalized(id, entry);
    return true;
  }
  char units[8];
  simplify(p.units, units, sizeof units);
  double value = 0.0;
  const char* rest = s;
  Decimal number;
  if (id == kOutputLevelId && std::strncmp(s, "-inf", 4) == 0) {
    value = 0.0;
    rest = s + 4;
  } else if (!readDecimal(s, number, &rest)) {
    return false;
  } else if (id == kOutputLevelId) {
    value = std::pow(10.0, valueOf(number) / 20.0);
  } else {
    // What is typed lands on a value its own text shows exactly, as the
    // panel's edits do: more decimals than the text shows are rounded.
    value = valueOf(roundTo(number, p.decimals));
  }
  // Degrees may also be typed "deg".
  const bool degrees = units[0] == kDegreeSign;
  if (*rest != '\0' && std::strcmp(rest, units) != 0 &&
      !(degrees && std::strcmp(rest, "deg") == 0)) {
    return false;
  }
  normalized = toNormalized(id, value);
  return true;
}

bool formatUtf8(int id, double normalized, char* text, int size) {
  if (size < 1) return false;
  vst3::String128 wide;
  if (id < 0 || !format(id, normalized, wide)) {
    text[0] = '\0';
    return false;
  }
  toUtf8(wide, text, size);
  return true;
}

}  // namespace quorvel
