#ifndef QUORVEL_PLUGIN_PARAMETERS_H_
#define QUORVEL_PLUGIN_PARAMETERS_H_

#include "plugin/vst3/editing.h"

namespace quorvel {

// Parameter ids, also their indexes.
enum ParamId : vst3::ParamID {
  kRateId = 0,
  kDepthId = 1,
  kBypassId = 2,
  kSyncId = 3,
  kDivisionId = 4,
  kOutputLevelId = 5,
};
constexpr int kParamCount = 6;
// The parameters a saved state holds: all but the output level.
constexpr int kSavedParamCount = 5;

// The note values Division offers, longest first, and the default (1/8).
constexpr int kDivisionCount = 14;
constexpr int kDefaultDivision = 8;

// Length of note value `index` (0 to kDivisionCount - 1) in quarter notes.
double divisionQuarters(int index);

// The plug-in's settings: the plain value of every saved parameter, by
// ParamId (rate in Hz, 0.1 to 20; depth in percent, 0 to 100; bypass and
// sync 0 or 1; division a note value's index). Made with each parameter's
// default.
struct Settings {
  Settings();
  double plain[kSavedParamCount];
};

// Plain value of parameter `id` at normalized value `normalized` (0 to 1),
// and back. A list parameter's plain value is the index of its entry.
double toPlain(vst3::ParamID id, double normalized);
double toNormalized(vst3::ParamID id, double plain);

// Plain value `plain` as it is stored: within the range, and a whole entry
// for a list; false for a value that is not a number or out of range.
bool isValidPlain(vst3::ParamID id, double plain);

// The number of steps of a switch or list parameter; 0 for a continuous one.
int stepCount(vst3::ParamID id);

// `plain` as the parameter's text shows it: a continuous value rounded to
// the decimals of its text (Rate to 0.01 Hz, Depth to 0.1 %), a switch or
// list to its nearest entry. The output level, shown in dB, stays as it is.
double snapPlain(vst3::ParamID id, double plain);

// Fills `info` for parameter `id`; false for an unknown id.
bool describe(vst3::ParamID id, vst3::ParameterInfo& info);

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

// Parameter `id` (below kParamCount).
const Param& param(vst3::ParamID id);

// `from` as UTF-16 into `to`, which holds 128 characters.
void copyText(const char* from, vst3::char16* to);

}  // namespace quorvel

#endif  // QUORVEL_PLUGIN_PARAMETERS_H_
