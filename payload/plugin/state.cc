#include "plugin/state.h"

#include <cmath>
#include <cstring>

namespace quorvel {
namespace {

const char kMagic[4] = {'Q', 'R', 'V', 'L'};

// Each version a state may have, oldest first: its number and how many of
// kSavedIds it holds. The last is written.
struct Version {
  std::uint32_t number;
  int values;
};
constexpr Version kVersions[] = {{1, 3}, {2, 5}, {3, kSavedParamCount}};
constexpr Version kNewest = kVersions[sizeof kVersions / sizeof *kVersions - 1];

bool readExactly(vst3::IBStream* stream, void* buffer, std::int32_t size) {
  std::int32_t done = 0;
  return stream->read(buffer, size, &done) == vst3::kResultOk && done == size;
}

bool writeExactly(vst3::IBStream* stream, const void* buffer,
                  std::int32_t size) {
  std::int32_t done = 0;
  return stream->write(const_cast<void*>(buffer), size, &done) ==
             vst3::kResultOk &&
         done == size;
}

// The version a header names, with the size of values that version holds;
// null for any other.
const Version* versionOf(const std::uint32_t header[2]) {
  for (const Version& version : kVersions) {
    if (header[0] == version.number &&
        header[1] == version.values * sizeof(double)) {
      return &version;
    }
  }
  return nullptr;
}

}  // namespace

bool writeState(vst3::IBStream* stream, const Settings& settings) {
  if (stream == nullptr) return false;
  constexpr int kBodySize = kNewest.values * sizeof(double);
  unsigned char record[12 + kBodySize];
  const std::uint32_t header[2] = {kNewest.number, kBodySize};
  double body[kNewest.values];
  for (int i = 0; i < kNewest.values; ++i) body[i] = settings[kSavedIds[i]];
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
  const Version* version = versionOf(header);
  if (std::memcmp(head, kMagic, 4) != 0 || version == nullptr) return false;
  double body[kSavedParamCount];
  if (!readExactly(stream, body, static_cast<std::int32_t>(header[1]))) {
    return false;
  }
  Settings read;
  for (int i = 0; i < version->values; ++i) {
    const ParamId id = kSavedIds[i];
    if (!isValidPlain(id, body[i])) return false;
    // A list's value is the index of an entry.
    read[id] = param(id).names != nullptr ? std::round(body[i]) : body[i];
  }
  settings = read;
  return true;
}

}  // namespace quorvel
