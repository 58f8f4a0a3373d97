/*
 * Holds the table of parameters and everything that is derived from it: conversion between
 * normalized and plain values, display text, typed text and the saved state. A parameter's id is
 * its row in the table, so the conversions, `describe`, `format` and `parse` check the id and then
 * work from that row. Text goes out through toPlain and comes back through toNormalized, so both
 * directions share one set of ranges. The state stores plain values, not normalized ones, and a
 * state that fails a check leaves the caller's settings as they were. Apart from constant tables
 * nothing is shared between calls.
 */
#include "parameters.h"

#include <cmath>
#include <cstring>

namespace quorvel {
namespace {

// One parameter's range, texts and flags. A list parameter (`names` set)
// has one entry per step, and its plain value is the entry's index.
struct Param {
  const char* title;
  const char* units;
  double min;
  double max;
  double defaultValue;
  int decimals;
  int flags;
  const char* const* names;
  int stepCount;
};

// findEntry recognizes switches by this array's address, so a switch with its own copy of these
// names would not accept "0" and "1".
const char* const kOffOn[] = {"Off", "On"};

// Note values, longest first, with their lengths in quarter notes.
const char* const kDivisionNames[kDivisionCount] = {
    "1/1",         "1/2 dotted",  "1/2",          "1/2 triplet", "1/4 dotted",
    "1/4",         "1/4 triplet", "1/8 dotted",   "1/8",         "1/8 triplet",
    "1/16 dotted", "1/16",        "1/16 triplet", "1/32"};
// Must stay in step with kDivisionNames. Dotted is 1.5 times the plain note and triplet two thirds
// of it: 1/4 is 1.0, dotted 1.5, triplet 2/3.
const double kDivisionQuarters[kDivisionCount] = {
    4.0,  3.0, 2.0,     4.0 / 3, 1.5,  1.0,     2.0 / 3,
    0.75, 0.5, 1.0 / 3, 0.375,   0.25, 1.0 / 6, 0.125};

constexpr int kAutomatable = vst3::kCanAutomate;
constexpr int kAutomatableList = vst3::kCanAutomate | vst3::kIsList;

// Rows must follow the order of ParamId, because the id is used as the index. For a list, the step
// count is one less than the number of names.
const Param kParams[kParamCount] = {
    {"Rate", "Hz", 0.1, 20.0, 4.0, 2, kAutomatable, nullptr, 0},
    {"Depth", "%", 0.0, 100.0, 50.0, 1, kAutomatable, nullptr, 0},
    {"Bypass", "", 0.0, 1.0, 0.0, 0, kAutomatable | vst3::kIsBypass, kOffOn, 1},
    {"Sync", "", 0.0, 1.0, 0.0, 0, kAutomatableList, kOffOn, 1},
    {"Division", "", 0.0, kDivisionCount - 1, kDefaultDivision, 0,
     kAutomatableList, kDivisionNames, kDivisionCount - 1},
    // The peak of the last block processed, 0 to 1, shown in dB.
    {"Output level", "dB", 0.0, 1.0, 0.0, 1, vst3::kIsReadOnly, nullptr, 0},
};

const char kMagic[4] = {'Q', 'R', 'V', 'L'};
constexpr std::uint32_t kVersion = 2;
constexpr std::uint32_t kBodySize = kSavedParamCount * sizeof(double);
constexpr std::uint32_t kFirstVersion = 1;
// The first layout held only rate, depth and bypass, the leading three values of the present one.
constexpr std::uint32_t kFirstBodySize = 3 * sizeof(double);

// Also `min` for a value that is not a number.
double clamp(double value, double min, double max) {
  // Written as a negated >= because every comparison with NaN is false; `value < min` would let
  // NaN through.
  return !(value >= min) ? min : value > max ? max : value;
}

void copyText(const char* from, vst3::char16* to) {
  int i = 0;
  // Stops at 127 so that the terminator still fits in the 128 characters of a String128.
  for (; from[i] != '\0' && i < 127; ++i) to[i] = from[i];
  to[i] = 0;
}

// `text` in lower case without spaces into `out` (room for `size` bytes);
// false for text that is not printable ASCII or too long.
bool simplify(const vst3::char16* text, char* out, int size) {
  int n = 0;
  for (int i = 0; text[i] != 0; ++i) {
    const vst3::char16 c = text[i];
    if (c == ' ') continue;
    // The length test comes before the write, keeping one byte for the terminator. Only the space
    // is skipped; a tab is below 0x20 and refuses the whole text.
    if (c < 0x20 || c > 0x7E || n == size - 1) return false;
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
  // Works on the size alone, as a whole number of the smallest decimal place: 2.5 with 2 decimals
  // becomes 250.
  const long scaled = std::lround(std::fabs(value) * scale);
  int n = 0;
  // The sign depends on the rounded number, so -0.04 with 1 decimal gives "0.0" and not "-0.0".
  if (value < 0 && scaled != 0) out[n++] = '-';
  char digits[24];
  int count = 0;
  // Digits come out last first. Going on while count <= decimals pads with zeros up to one digit
  // before the point: 0.05 with 2 decimals gives 5, 0, 0 and prints as "0.05".
  for (long rest = scaled; count == 0 || rest > 0 || count <= decimals;
       rest /= 10) {
    digits[count++] = static_cast<char>('0' + rest % 10);
  }
  while (count > 0) {
    // With no decimals this is never true inside the loop, so no point is written.
    if (count == decimals) out[n++] = '.';
    out[n++] = digits[--count];
  }
  out[n] = '\0';
}

// Reads a decimal number ("-12.75") at the start of `s`; the rest is left
// in `*end`. By hand for the same reasons as writeFixed. Digits are summed
// as a whole number and divided once, so "0.25" comes out as exactly 0.25.
bool readDecimal(const char* s, double& value, const char** end) {
  bool negative = false;
  if (*s == '-' || *s == '+') negative = *s++ == '-';
  double whole = 0.0;
  double divisor = 1.0;
  int digits = 0;
  // The limit of 18 digits covers both sides of the point together.
  for (; *s >= '0' && *s <= '9' && digits < 18; ++s, ++digits) {
    whole = whole * 10 + (*s - '0');
  }
  if (*s == '.') {
    for (++s; *s >= '0' && *s <= '9' && digits < 18; ++s, ++digits) {
      whole = whole * 10 + (*s - '0');
      divisor *= 10;
    }
  }
  // Refuses text without a digit, such as "." or "-", and a number longer than 18 digits, which
  // would otherwise be cut short. "5." and ".5" are both accepted.
  if (digits == 0 || (*s >= '0' && *s <= '9')) return false;
  value = (negative ? -whole : whole) / divisor;
  *end = s;
  return true;
}

// The entry of list `p` that `s` (simplified) names, or -1. Besides the
// entries' own names, "0" and "1" name Off and On, and a note value may be
// written short: "1/4d" or "1/4." for dotted, "1/4t" for triplet.
int findEntry(const Param& p, const char* s) {
  char wanted[32];
  const int length = static_cast<int>(std::strlen(s));
  if (length >= static_cast<int>(sizeof wanted)) return -1;
  std::memcpy(wanted, s, length + 1);
  if (p.names == kOffOn && length == 1 && (s[0] == '0' || s[0] == '1')) {
    return s[0] - '0';
  }
  if (p.names == kDivisionNames && length > 1) {
    const char last = wanted[length - 1];
    const char* word = last == 'd' || last == '.' ? "dotted"
                       : last == 't'              ? "triplet"
                                                  : nullptr;
    // The full words end in the same letters as the short forms, so "1/4dotted" must be spotted
    // here or its final d would be expanded again.
    const bool spelled =
        length > 6 &&
        (std::strcmp(wanted + length - 6, "dotted") == 0 ||
         (length > 7 && std::strcmp(wanted + length - 7, "triplet") == 0));
    if (word != nullptr && !spelled &&
        length - 1 + std::strlen(word) < sizeof wanted) {
      // Overwrites the short mark itself: "1/4t" becomes "1/4triplet". The test above leaves room
      // for the terminator.
      std::strcpy(wanted + length - 1, word);
    }
  }
  for (int i = 0; i <= p.stepCount; ++i) {
    char name[32];
    // Names are simplified like the typed text, so "1/4 dotted" is compared as "1/4dotted".
    simplify(p.names[i], name, sizeof name);
    if (std::strcmp(name, wanted) == 0) return i;
  }
  return -1;
}

bool readExactly(vst3::IBStream* stream, void* buffer, std::int32_t size) {
  std::int32_t done = 0;
  // A short read counts as failure, even if the stream reports success.
  return stream->read(buffer, size, &done) == vst3::kResultOk && done == size;
}

bool writeExactly(vst3::IBStream* stream, const void* buffer,
                  std::int32_t size) {
  std::int32_t done = 0;
  return stream->write(const_cast<void*>(buffer), size, &done) ==
             vst3::kResultOk &&
         done == size;
}

}  // namespace

double divisionQuarters(int index) {
  // An index outside the table takes the nearest end: -1 gives 4.0 and 20 gives 0.125.
  return kDivisionQuarters[index < 0                 ? 0
                           : index >= kDivisionCount ? kDivisionCount - 1
                                                     : index];
}

double toPlain(vst3::ParamID id, double normalized) {
  if (id >= kParamCount) return 0.0;
  const Param& p = kParams[id];
  normalized = clamp(normalized, 0.0, 1.0);
  if (p.names != nullptr) {
    // Equal shares of the range for each entry.
    const double index = std::floor(normalized * (p.stepCount + 1));
    // Only normalized 1.0 lands past the end: for Division 1.0 * 14 is 14, brought back to 13,
    // while 0.5 gives 7.
    return index > p.stepCount ? p.stepCount : index;
  }
  return p.min + normalized * (p.max - p.min);
}

double toNormalized(vst3::ParamID id, double plain) {
  if (id >= kParamCount) return 0.0;
  const Param& p = kParams[id];
  // For a list this is index / stepCount, which toPlain turns back into the same entry: Division 8
  // gives 8/13, about 0.615, and 0.615 * 14 floors to 8. Each row needs max above min, or this
  // divides by zero.
  return (clamp(plain, p.min, p.max) - p.min) / (p.max - p.min);
}

// A list value between two entries passes too; readState rounds it afterwards.
bool isValidPlain(vst3::ParamID id, double plain) {
  // Also false for NaN.
  return id < kParamCount && plain >= kParams[id].min &&
         plain <= kParams[id].max;
}

int stepCount(vst3::ParamID id) {
  return id < kParamCount ? kParams[id].stepCount : 0;
}

bool describe(vst3::ParamID id, vst3::ParameterInfo& info) {
  if (id >= kParamCount) return false;
  const Param& p = kParams[id];
  std::memset(&info, 0, sizeof info);
  info.id = id;
  copyText(p.title, info.title);
  copyText(p.title, info.shortTitle);
  copyText(p.units, info.units);
  info.stepCount = p.stepCount;
  info.defaultNormalizedValue = toNormalized(id, p.defaultValue);
  info.unitId = 0;
  info.flags = p.flags;
  return true;
}

bool format(vst3::ParamID id, double normalized, vst3::String128 text) {
  if (id >= kParamCount) return false;
  const Param& p = kParams[id];
  const double plain = toPlain(id, normalized);
  char out[40];
  if (p.names != nullptr) {
    // toPlain has already limited the value to a whole entry of the list, so the index needs no
    // check.
    std::strcpy(out, p.names[static_cast<int>(plain)]);
  } else if (id == kOutputLevelId) {
    // The logarithm of zero is minus infinity, which writeFixed can't round to a whole number. A
    // level of 0.5 shows as "-6.0 dB".
    if (plain > 0.0) {
      writeFixed(20.0 * std::log10(plain), p.decimals, out);
    } else {
      std::strcpy(out, "-inf");
    }
    std::strcat(out, " dB");
  } else {
    writeFixed(plain, p.decimals, out);
    std::strcat(out, " ");
    std::strcat(out, p.units);
  }
  copyText(out, text);
  return true;
}

bool parse(vst3::ParamID id, const vst3::char16* text, double& normalized) {
  if (id >= kParamCount || text == nullptr) return false;
  const Param& p = kParams[id];
  char s[64];
  if (!simplify(text, s, sizeof s)) return false;
  if (p.names != nullptr) {
    const int entry = findEntry(p, s);
    if (entry < 0) return false;
    normalized = toNormalized(id, entry);
    return true;
  }
  // The units are simplified as well, since the typed text is in lower case by now: "Hz" is
  // compared as "hz".
  char units[8];
  simplify(p.units, units, sizeof units);
  double value = 0.0;
  const char* rest = s;
  // Tried before readDecimal, which would take the minus sign and then fail for want of a digit.
  if (id == kOutputLevelId && std::strncmp(s, "-inf", 4) == 0) {
    value = 0.0;
    rest = s + 4;
  } else if (!readDecimal(s, value, &rest)) {
    return false;
  } else if (id == kOutputLevelId) {
    value = std::pow(10.0, value / 20.0);
  }
  // After the number only the parameter's own units or nothing may follow: "4" and "4 Hz" pass for
  // Rate, "4 kHz" doesn't.
  if (*rest != '\0' && std::strcmp(rest, units) != 0) return false;
  // A number out of range is limited, not refused: "50 Hz" becomes 20 Hz, normalized 1.0.
  normalized = toNormalized(id, value);
  return true;
}

bool writeState(vst3::IBStream* stream, const Settings& settings) {
  if (stream == nullptr) return false;
  // Four bytes of magic, then version and body size at 4 bytes each, then the values in ParamId
  // order. Numbers are stored in the machine's own byte order.
  unsigned char record[12 + kBodySize];
  const std::uint32_t header[2] = {kVersion, kBodySize};
  const double body[kSavedParamCount] = {settings.rate, settings.depth,
                                         settings.bypass, settings.sync,
                                         settings.division};
  std::memcpy(record, kMagic, 4);
  std::memcpy(record + 4, header, sizeof header);
  std::memcpy(record + 12, body, sizeof body);
  return writeExactly(stream, record, sizeof record);
}

bool readState(vst3::IBStream* stream, Settings& settings) {
  if (stream == nullptr) return false;
  unsigned char head[12];
  if (!readExactly(stream, head, sizeof head)) return false;
  std::uint32_t header[2];
  std::memcpy(header, head + 4, sizeof header);
  // Version and size must match as a pair. This also bounds the read below, as neither size
  // accepted is larger than `body`.
  const bool current = header[0] == kVersion && header[1] == kBodySize;
  const bool first = header[0] == kFirstVersion && header[1] == kFirstBodySize;
  if (std::memcmp(head, kMagic, 4) != 0 || !(current || first)) return false;
  Settings read;
  // Starts from the defaults, so a state of the first version, which fills only three values,
  // leaves sync and division at theirs.
  double body[kSavedParamCount] = {read.rate, read.depth, read.bypass,
                                   read.sync, read.division};
  if (!readExactly(stream, body, static_cast<std::int32_t>(header[1]))) {
    return false;
  }
  for (int i = 0; i < kSavedParamCount; ++i) {
    // All values are checked before one is assigned, so a bad value can't leave `settings` half
    // changed.
    if (!isValidPlain(i, body[i])) return false;
  }
  settings.rate = body[kRateId];
  settings.depth = body[kDepthId];
  settings.bypass = body[kBypassId] >= 0.5 ? 1.0 : 0.0;
  settings.sync = body[kSyncId] >= 0.5 ? 1.0 : 0.0;
  // Makes the division a whole entry: 7.6 becomes 8. The range check above keeps the result within
  // the table.
  settings.division = std::round(body[kDivisionId]);
  return true;
}

}  // namespace quorvel
