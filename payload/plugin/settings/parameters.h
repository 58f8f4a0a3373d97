#ifndef QUORVEL_PLUGIN_SETTINGS_PARAMETERS_H_
#define QUORVEL_PLUGIN_SETTINGS_PARAMETERS_H_

#include "plugin/vst3/editing.h"

namespace quorvel {

// Parameter ids. The controller lists the parameters in the order of their
// ids, but for Cycle position and Preset, which come last (paramIdAt): a
// host that counts Bypass and the program change out of the list's length
// then loses only those two places, where nothing a user sets is listed.
enum ParamId : vst3::ParamID {
  kRateId = 0,
  kDepthId = 1,
  kBypassId = 2,
  kSyncId = 3,
  kDivisionId = 4,
  kOutputLevelId = 5,
  kShapeId = 6,
  kSmoothingId = 7,
  kSpreadId = 8,
  kOffsetId = 9,
  // The factory presets' program-change parameter: its value is the chosen
  // preset's index.
  kPresetId = 10,
  kCycleId = 11,
  kSymmetryId = 12,
  // The Pattern shape's 16 step levels, Step 1 to Step 16.
  kFirstStepId = 13,
  kLastStepId = 28,
};
// The parameters the controller lists.
constexpr int kParamCount = 29;
// Every id is below this.
constexpr int kIdLimit = 29;
// The Pattern shape's steps, one parameter each.
constexpr int kPatternSteps = kLastStepId - kFirstStepId + 1;

// The parameters whose values a saved state holds, all that describe the
// sound (all but the read-only ones and the preset), in the order a state
// holds them; and a limit above their ids, for arrays indexed by id (Output
// level's place in them stays unused). The chosen preset is saved beside
// them (Settings::preset), not among them.
constexpr int kSavedParamCount = 26;
extern const ParamId kSavedIds[kSavedParamCount];
constexpr int kSavedIdLimit = kIdLimit;

// The note values Division offers, longest first, and the default (1/8).
constexpr int kDivisionCount = 14;
// The factory presets, the Preset parameter's entries (presets.h has them).
constexpr int kPresetCount = 21;
constexpr int kDefaultDivision = 8;

// Length of note value `index` (0 to kDivisionCount - 1) in quarter notes.
double divisionQuarters(int index);

// The plug-in's settings: the plain value of every saved parameter, by
// ParamId (rate in Hz, 0.1 to 20; depth in percent, 0 to 100; bypass and
// sync 0 or 1; division a note value's index; shape a shape's index, 0 Sine
// to 6 Pattern; smoothing in percent, 0 to 100; spread in degrees, 0 to 180;
// offset in degrees, 0 to 360; symmetry in percent, 10 to 90; each step's
// level in percent, 0 to 100), and the index of the preset chosen last
// (kPresetCount of them; the values may have changed since). Made with each
// parameter's default and the first preset, "Default", which has them; the
// places of ids that are not saved hold 0.
struct Settings {
  Settings();
  double plain[kSavedIdLimit];
  int preset;
};

// Plain value of parameter `id` at normalized value `normalized` (0 to 1),
// and back. A list parameter's plain value is the index of its entry.
double toPlain(vst3::ParamID id, double normalized);
double toNormalized(vst3::ParamID id, double plain);

// Whether `id` names a parameter, and the id of the parameter the
// controller lists at `index` (kIdLimit for none).
bool isParam(vst3::ParamID id);
vst3::ParamID paramIdAt(int index);
// Whether a saved state holds `id` among its values (and the host may
// automate it): false for the preset, which is saved beside them.
bool isSaved(vst3::ParamID id);

// Plain value `plain` as it is stored: within the range; false for a value
// that is not a number or out of range.
bool isValidPlain(vst3::ParamID id, double plain);

// The number of steps of a switch or list parameter; 0 for a continuous one.
int stepCount(vst3::ParamID id);

// `plain` as the parameter's text shows it: a continuous value rounded to
// the decimals of its text (Rate to 0.01 Hz, Depth and Symmetry to 0.1 %,
// Smoothing and the steps to 1 %, Spread, Offset and Cycle position to 1°), a
// switch or list to its nearest entry. The output level, shown in dB, stays as
// it is.
double snapPlain(vst3::ParamID id, double plain);

// Fills `info` for parameter `id`; false for an unknown id.
bool describe(vst3::ParamID id, vst3::ParameterInfo& info);

// One parameter's range, texts and flags. A switch or list parameter (with
// steps) has one entry per step, named in `names` (the preset's are the
// presets' names, which the table leaves to presets.h), and its plain value
// is the entry's index.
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
  // The text leaves out a decimal that is zero: "35 %", but "66.7 %".
  bool dropsZeroDecimal = false;
};

// Parameter `id` (one for which isParam(id)).
const Param& param(vst3::ParamID id);

// `from` (UTF-8, characters up to U+07FF) as UTF-16 into `to`, which holds
// 128 characters.
void copyText(const char* from, vst3::char16* to);

}  // namespace quorvel

#endif  // QUORVEL_PLUGIN_SETTINGS_PARAMETERS_H_
