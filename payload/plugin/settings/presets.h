#ifndef QUORVEL_PLUGIN_SETTINGS_PRESETS_H_
#define QUORVEL_PLUGIN_SETTINGS_PRESETS_H_

#include "plugin/settings/parameters.h"

namespace quorvel {

// The factory presets: settings that show what the tremolo does, each a
// value for every saved parameter (Bypass off in all of them) under a short
// name. The first, "Default", is the parameters' defaults. The
// program-change parameter (kPresetId) chooses among them by index, and the
// hosts list them as the program list kPresetListId of the plug-in's one
// unit. kPresetCount, in parameters.h, counts them.
constexpr int kPresetListId = 1;

// Preset `index`'s name; null for an index out of range.
const char* presetName(int index);

// Preset `index`'s plain value of saved parameter `id` (as Settings holds
// it); Default's for an index out of range.
double presetValue(int index, ParamId id);

// The settings preset `index` makes (in range), with it chosen.
Settings presetSettings(int index);

// The preset a plain value of kPresetId, or a saved state's index, names:
// the nearest entry, or 0 ("Default") for a value that names none (not a
// number, or outside the list).
int presetIndexOf(double plain);

// Whether any saved value of `settings` differs from their chosen preset's,
// compared as the parameter's text shows it (so that a value that went
// through a host's 32-bit float still counts as the preset's).
bool presetModified(const Settings& settings);

}  // namespace quorvel

#endif  // QUORVEL_PLUGIN_SETTINGS_PRESETS_H_
