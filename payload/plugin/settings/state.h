#ifndef QUORVEL_PLUGIN_SETTINGS_STATE_H_
#define QUORVEL_PLUGIN_SETTINGS_STATE_H_

#include <cstdint>

#include "plugin/settings/parameters.h"
#include "plugin/vst3/base.h"

namespace quorvel {

// The saved state: "QRVL", the version and the size of what follows as
// little-endian 32-bit words, then plain values as little-endian doubles, in
// the order of kSavedIds. Version 4 (216 bytes) holds every saved
// parameter: rate, depth, bypass, sync, division, shape, smoothing, spread,
// offset, symmetry and the 16 steps, and after them the index of the chosen
// preset. Version 3 (80 bytes) holds them up to offset, and the preset's
// index. Older versions hold the first of the values, with "Default"
// chosen: version 2 (40 bytes) rate to division, version 1 (24 bytes), as
// the first release saved it, rate, depth and bypass. What a version does
// not hold reads as its default. Reading
// refuses any other header, a short stream and values out of range, and
// leaves `settings` alone then; a switch or list is taken to its nearest
// entry, and a preset index that names no preset as "Default" (the values
// still load). Writing writes the newest version.
bool writeState(vst3::IBStream* stream, const Settings& settings);
bool readState(vst3::IBStream* stream, Settings& settings);

// Every saved parameter's plain value as the newest state holds them:
// kSavedParamCount doubles in the order of kSavedIds, kValuesSize bytes (the
// preset's index not among them).
constexpr std::uint32_t kValuesSize = kSavedParamCount * sizeof(double);
void packValues(const Settings& settings, double values[kSavedParamCount]);

// Reads `size` bytes at `data` as packValues writes them (in the machine's
// order) into the values of `settings`, leaving its preset as it is: false,
// leaving `settings` alone, for another size or a value out of range. A
// switch or list is taken to its nearest entry.
bool readValues(const void* data, std::uint32_t size, Settings& settings);

}  // namespace quorvel

#endif  // QUORVEL_PLUGIN_SETTINGS_STATE_H_
