#ifndef QUORVEL_PLUGIN_PARAMETERS_H_
#define QUORVEL_PLUGIN_PARAMETERS_H_

#include "vst3_interfaces.h"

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

// The plug-in's settings as plain values: rate in Hz (0.1 to 20), depth in
// percent (0 to 100), bypass and sync 0 or 1, division a note value's index.
struct Settings {
  double rate = 4.0;
  double depth = 50.0;
  double bypass = 0.0;
  double sync = 0.0;
  double division = kDefaultDivision;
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

// Fills `info` for parameter `id`; false for an unknown id.
bool describe(vst3::ParamID id, vst3::ParameterInfo& info);

// Writes the value of `id` at `normalized` as text ("4.00 Hz", "50.0 %",
// "On", "1/8 dotted", "-6.0 dB"), and reads such a text back; false for an
// unknown id or text.
bool format(vst3::ParamID id, double normalized, vst3::String128 text);
bool parse(vst3::ParamID id, const vst3::char16* text, double& normalized);

// The saved state: "QRVL", the version and the size of what follows as
// little-endian 32-bit words, then the plain values as little-endian
// doubles. Version 2 (40 bytes of values) holds rate, depth, bypass, sync and
// division; version 1 (24 bytes), as the first release saved it, holds the
// first three and reads as sync off and the default division. Reading
// refuses any other header, a short stream and values out of range, and
// leaves `settings` alone then.
bool writeState(vst3::IBStream* stream, const Settings& settings);
bool readState(vst3::IBStream* stream, Settings& settings);

}  // namespace quorvel

#endif  // QUORVEL_PLUGIN_PARAMETERS_H_
