#ifndef QUORVEL_PLUGIN_STATE_H_
#define QUORVEL_PLUGIN_STATE_H_

#include "plugin/parameters.h"
#include "plugin/vst3/base.h"

namespace quorvel {

// The saved state: "QRVL", the version and the size of what follows as
// little-endian 32-bit words, then the plain values as little-endian
// doubles. Version 2 (40 bytes of values) holds rate, depth, bypass, sync and
// division; version 1 (24 bytes), as the first release saved it, holds the
// first three and reads as sync off and the default division. Reading
// refuses any other header, a short stream and values out of range, and
// leaves `settings` alone then.
bool writeState(vst3::IBStream* stream, const Settings& settings);
bool readState(vst3::IBStream* stream, Settings& settings);

// Reads `size` bytes at `data` as every saved parameter's plain value, as a
// state's values are (kSavedParamCount doubles, by ParamId, in the
// machine's order): false, leaving `settings` alone, for another size or a
// value out of range. A switch or list is taken to its nearest entry.
bool readValues(const void* data, std::uint32_t size, Settings& settings);

}  // namespace quorvel

#endif  // QUORVEL_PLUGIN_STATE_H_
