#ifndef QUORVEL_PLUGIN_SETTINGS_PARAMETER_TEXT_H_
#define QUORVEL_PLUGIN_SETTINGS_PARAMETER_TEXT_H_

#include "plugin/settings/parameters.h"

namespace quorvel {

// Writes the value of `id` at `normalized` as text ("4.00 Hz", "50.0 %",
// "On", "1/8 dotted", "-6.0 dB", "Ramp Up", "35 %", "90°"), and reads such a
// text back, with or without its units ("90", "90°", "90 deg"); false for an
// unknown id or text.
bool format(vst3::ParamID id, double normalized, vst3::String128 text);
bool parse(vst3::ParamID id, const vst3::char16* text, double& normalized);

// The same text as format()'s, as UTF-8 into `text` of `size` bytes, cut
// between characters; empty, and false, for an unknown id.
bool formatUtf8(int id, double normalized, char* text, int size);

}  // namespace quorvel

#endif  // QUORVEL_PLUGIN_SETTINGS_PARAMETER_TEXT_H_
