#ifndef QUORVEL_PLUGIN_PARAMETERS_H_
#define QUORVEL_PLUGIN_PARAMETERS_H_

#include "vst3_interfaces.h"

namespace quorvel {

// Parameter ids, also their indexes.
enum ParamId : vst3::ParamID { kRateId = 0, kDepthId = 1, kBypassId = 2 };
constexpr int kParamCount = 3;

// The plug-in's settings as plain values: rate in Hz (0.1 to 20), depth in
// percent (0 to 100), bypass 0 or 1.
struct Settings {
  double rate = 4.0;
  double depth = 50.0;
  double bypass = 0.0;
};

// Plain value of parameter `id` at normalized value `normalized` (0 to 1),
// and back.
double toPlain(vst3::ParamID id, double normalized);
double toNormalized(vst3::ParamID id, double plain);

// Fills `info` for parameter `id`; false for an unknown id.
bool describe(vst3::ParamID id, vst3::ParameterInfo& info);

// Writes the value of `id` at `normalized` as text ("4.00 Hz", "50.0 %",
// "On"), and reads such a text back; false for an unknown id or text.
bool format(vst3::ParamID id, double normalized, vst3::String128 text);
bool parse(vst3::ParamID id, const vst3::char16* text, double& normalized);

// The saved state: "QRVL", version 1 and the size of what follows (24) as
// little-endian 32-bit words, then rate, depth and bypass as little-endian
// doubles. Reading refuses any other header, a short stream and values out
// of range, and leaves `settings` alone then.
bool writeState(vst3::IBStream* stream, const Settings& settings);
bool readState(vst3::IBStream* stream, Settings& settings);

}  // namespace quorvel

#endif  // QUORVEL_PLUGIN_PARAMETERS_H_
