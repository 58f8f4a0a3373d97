/*
 * Answers questions about the parameters from constant tables, the main one indexed by parameter
 * id, so a row's position is its id. Values exist in two scales: toPlain turns a normalized 0 to 1
 * into Hz, percent, degrees or a list index, and toNormalized goes back, both using the row's
 * range. The text and preset code build on these conversions and on snapPlain's rounding. Nothing
 * here changes after start-up, so the functions need no order of calls; param() alone relies on an
 * id that isParam has accepted.
 */
#include "plugin/settings/parameters.h"

#include <cmath>
#include <cstring>

namespace quorvel {
namespace {

const char* const kOffOn[] = {"Off", "On"};

// Note values, longest first, with their lengths in quarter notes.
const char* const kDivisionNames[kDivisionCount] = {
    "1/1",         "1/2 dotted",  "1/2",          "1/2 triplet", "1/4 dotted",
    "1/4",         "1/4 triplet", "1/8 dotted",   "1/8",         "1/8 triplet",
    "1/16 dotted", "1/16",        "1/16 triplet", "1/32"};
// Runs parallel to kDivisionNames, so the two must be reordered together. Dotted is 1.5 times the
// straight note and triplet two thirds of it: from 1/8 at 0.5 come 0.75 and 1/3.
const double kDivisionQuarters[kDivisionCount] = {
    4.0,  3.0, 2.0,     4.0 / 3, 1.5,  1.0,     2.0 / 3,
    0.75, 0.5, 1.0 / 3, 0.375,   0.25, 1.0 / 6, 0.125};

// An entry's position is Shape's plain value, which presets.cc repeats in its Wave enum; the
// table's maximum and step count, both 6, must follow this list's length.
const char* const kShapeNames[] = {"Sine",      "Triangle", "Square", "Ramp Up",
                                   "Ramp Down", "Random",   "Pattern"};

// Degrees, as the degree sign in UTF-8.
constexpr char kDegrees[] = "\xC2\xB0";

constexpr int kAutomatable = vst3::kCanAutomate;
constexpr int kAutomatableList = vst3::kCanAutomate | vst3::kIsList;
// Chosen by the host's preset menu, not automated.
constexpr int kProgramChange = vst3::kIsProgramChange | vst3::kIsList;

// By id. The preset's entries are the presets' names (presetName()).
const Param kParams[kIdLimit] = {
    {"Rate", "Hz", 0.1, 20.0, 4.0, 2, kAutomatable, nullptr, 0},
    {"Depth", "%", 0.0, 100.0, 50.0, 1, kAutomatable, nullptr, 0},
    {"Bypass", "", 0.0, 1.0, 0.0, 0, kAutomatable | vst3::kIsBypass, kOffOn, 1},
    {"Sync", "", 0.0, 1.0, 0.0, 0, kAutomatableList, kOffOn, 1},
    {"Division", "", 0.0, kDivisionCount - 1, kDefaultDivision, 0,
     kAutomatableList, kDivisionNames, kDivisionCount - 1},
    // The peak of the last block processed, 0 to 1, shown in dB.
    {"Output level", "dB", 0.0, 1.0, 0.0, 1, vst3::kIsReadOnly, nullptr, 0},
    {"Shape", "", 0.0, 6.0, 0.0, 0, kAutomatableList, kShapeNames, 6},
    {"Smoothing", "%", 0.0, 100.0, 0.0, 0, kAutomatable, nullptr, 0},
    {"Spread", kDegrees, 0.0, 180.0, 0.0, 0, kAutomatable, nullptr, 0},
    {"Offset", kDegrees, 0.0, 360.0, 0.0, 0, kAutomatable, nullptr, 0},
    {"Preset", "", 0.0, kPresetCount - 1, 0.0, 0, kProgramChange, nullptr,
     kPresetCount - 1},
    // Where the left channel is in its cycle at the end of the last block,
    // Offset included, for the panel.
    {"Cycle position", kDegrees, 0.0, 360.0, 0.0, 0, vst3::kIsReadOnly, nullptr,
     0},
    // The share of each cycle that is louder than the middle of the swing.
    {"Symmetry", "%", 10.0, 90.0, 50.0, 1, kAutomatable, nullptr, 0, true},
    // The Pattern's steps: full, off, full, off, ...
    {"Step 1", "%", 0.0, 100.0, 100.0, 0, kAutomatable, nullptr, 0},
    {"Step 2", "%", 0.0, 100.0, 0.0, 0, kAutomatable, nullptr, 0},
    {"Step 3", "%", 0.0, 100.0, 100.0, 0, kAutomatable, nullptr, 0},
    {"Step 4", "%", 0.0, 100.0, 0.0, 0, kAutomatable, nullptr, 0},
    {"Step 5", "%", 0.0, 100.0, 100.0, 0, kAutomatable, nullptr, 0},
    {"Step 6", "%", 0.0, 100.0, 0.0, 0, kAutomatable, nullptr, 0},
    {"Step 7", "%", 0.0, 100.0, 100.0, 0, kAutomatable, nullptr, 0},
    {"Step 8", "%", 0.0, 100.0, 0.0, 0, kAutomatable, nullptr, 0},
    {"Step 9", "%", 0.0, 100.0, 100.0, 0, kAutomatable, nullptr, 0},
    {"Step 10", "%", 0.0, 100.0, 0.0, 0, kAutomatable, nullptr, 0},
    {"Step 11", "%", 0.0, 100.0, 100.0, 0, kAutomatable, nullptr, 0},
    {"Step 12", "%", 0.0, 100.0, 0.0, 0, kAutomatable, nullptr, 0},
    {"Step 13", "%", 0.0, 100.0, 100.0, 0, kAutomatable, nullptr, 0},
    {"Step 14", "%", 0.0, 100.0, 0.0, 0, kAutomatable, nullptr, 0},
    {"Step 15", "%", 0.0, 100.0, 100.0, 0, kAutomatable, nullptr, 0},
    {"Step 16", "%", 0.0, 100.0, 0.0, 0, kAutomatable, nullptr, 0},
};

// The order the controller lists them in (see ParamId).
const ParamId kListOrder[kParamCount] = {
    kRateId,        kDepthId,    kBypassId,    kSyncId,     kDivisionId,
    kOutputLevelId, kShapeId,    kSmoothingId, kSpreadId,   kOffsetId,
    kSymmetryId,    ParamId(13), ParamId(14),  ParamId(15), ParamId(16),
    ParamId(17),    ParamId(18), ParamId(19),  ParamId(20), ParamId(21),
    ParamId(22),    ParamId(23), ParamId(24),  ParamId(25), ParamId(26),
    ParamId(27),    kLastStepId, kCycleId,     kPresetId};

// Also `min` for a value that is not a number.
double clamp(double value, double min, double max) {
  // The negated test is what catches NaN: with `value < min` both comparisons would be false and
  // NaN would be returned.
  return !(value >= min) ? min : value > max ? max : value;
}

}  // namespace

// Must name the same ids that isSaved accepts, since that function works from the flags and does
// not read this list.
const ParamId kSavedIds[kSavedParamCount] = {
    kRateId,      kDepthId,     kBypassId,   kSyncId,     kDivisionId,
    kShapeId,     kSmoothingId, kSpreadId,   kOffsetId,   kSymmetryId,
    kFirstStepId, ParamId(14),  ParamId(15), ParamId(16), ParamId(17),
    ParamId(18),  ParamId(19),  ParamId(20), ParamId(21), ParamId(22),
    ParamId(23),  ParamId(24),  ParamId(25), ParamId(26), ParamId(27),
    kLastStepId};

// Zeros go in first because kSavedIds skips Output level, Cycle position and Preset, whose places
// would otherwise stay uninitialized.
Settings::Settings() : preset(0) {
  for (double& value : plain) value = 0.0;
  for (ParamId id : kSavedIds) plain[id] = kParams[id].defaultValue;
}

const Param& param(vst3::ParamID id) { return kParams[id]; }

// The range test comes first so that the table is never read past its end. The title test turns
// down a row left without an initializer, whose title is null.
bool isParam(vst3::ParamID id) {
  return id < kIdLimit && kParams[id].title != nullptr;
}

// The kIdLimit returned for a bad index is itself refused by isParam.
vst3::ParamID paramIdAt(int index) {
  if (index < 0 || index >= kParamCount) return kIdLimit;
  return kListOrder[index];
}

// Preset is excluded by id because its flags do not mark it read-only; Output level and Cycle
// position drop out by their flag.
bool isSaved(vst3::ParamID id) {
  return id < kSavedIdLimit && isParam(id) && id != kPresetId &&
         !(kParams[id].flags & vst3::kIsReadOnly);
}

void copyText(const char* from, vst3::char16* to) {
  int n = 0;
  // Unsigned bytes keep values from 0x80 up from turning negative when widened. Stopping at 127
  // leaves the last place for the terminator.
  for (const unsigned char* c = reinterpret_cast<const unsigned char*>(from);
       *c != 0 && n < 127; ++c) {
    // Reading c[1] is within the string even at its end, as the terminator fails the continuation
    // test.
    if ((c[0] & 0xE0) == 0xC0 && (c[1] & 0xC0) == 0x80) {
      // The degree sign, C2 B0, gives 0x02 << 6 | 0x30, which is 0xB0.
      to[n++] = static_cast<vst3::char16>(((c[0] & 0x1F) << 6) | (c[1] & 0x3F));
      ++c;
    } else {
      // ASCII, and also a byte that starts no valid pair, which is passed on with its own value.
      to[n++] = c[0];
    }
  }
  to[n] = 0;
}

// An index outside the list takes the nearest end: -1 gives 4.0 and 14 gives 0.125.
double divisionQuarters(int index) {
  return kDivisionQuarters[index < 0                 ? 0
                           : index >= kDivisionCount ? kDivisionCount - 1
                                                     : index];
}

double toPlain(vst3::ParamID id, double normalized) {
  if (!isParam(id)) return 0.0;
  const Param& p = kParams[id];
  normalized = clamp(normalized, 0.0, 1.0);
  if (p.stepCount > 0) {
    // Equal shares of the range for each entry.
    const double index = std::floor(normalized * (p.stepCount + 1));
    // Only a normalized 1.0 needs this cap. For Division, 0.6 * 14 is 8.4, entry 8, but 1.0 * 14
    // is 14, one past the last entry, 13.
    return index > p.stepCount ? p.stepCount : index;
  }
  return p.min + normalized * (p.max - p.min);
}

double toNormalized(vst3::ParamID id, double plain) {
  if (!isParam(id)) return 0.0;
  const Param& p = kParams[id];
  // A list's range runs from 0 to its step count, so Division's entry 8 becomes 8/13, and
  // toPlain's floor(8/13 * 14) = floor(8.6) gives 8 again. The division needs max above min in
  // every row.
  return (clamp(plain, p.min, p.max) - p.min) / (p.max - p.min);
}

bool isValidPlain(vst3::ParamID id, double plain) {
  // Also false for NaN.
  return isParam(id) && plain >= kParams[id].min && plain <= kParams[id].max;
}

int stepCount(vst3::ParamID id) {
  return isParam(id) ? kParams[id].stepCount : 0;
}

// Does not clamp to the range. presetModified snaps both sides with it, so a Rate of 4.004 still
// counts as a preset's 4.00.
double snapPlain(vst3::ParamID id, double plain) {
  if (!isParam(id) || id == kOutputLevelId) return plain;
  const Param& p = kParams[id];
  if (p.stepCount > 0) return std::round(plain);
  double scale = 1.0;
  for (int i = 0; i < p.decimals; ++i) scale *= 10.0;
  // Rate 4.126 becomes 412.6, then 413, then 4.13. Dividing a whole number by the scale gives the
  // same double that parse() gets from the typed text.
  return std::round(plain * scale) / scale;
}

bool describe(vst3::ParamID id, vst3::ParameterInfo& info) {
  if (!isParam(id)) return false;
  const Param& p = kParams[id];
  // Clears the rest of the text arrays too, as copyText writes nothing after its terminator.
  std::memset(&info, 0, sizeof info);
  info.id = id;
  copyText(p.title, info.title);
  copyText(p.title, info.shortTitle);
  copyText(p.units, info.units);
  info.stepCount = p.stepCount;
  // The host expects the default on the 0 to 1 scale: Rate's 4 Hz becomes 3.9 / 19.9, about 0.196.
  info.defaultNormalizedValue = toNormalized(id, p.defaultValue);
  info.unitId = 0;
  info.flags = p.flags;
  return true;
}

}  // namespace quorvel
