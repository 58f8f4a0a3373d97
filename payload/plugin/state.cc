#include "plugin/state.h"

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
static_assert(kNewest.values * sizeof(double) == kValuesSize);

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

// Takes the first `count` of kSavedIds from `values` (in that order) into
// `settings` if every one is in range; the rest are their defaults. A
// switch or list is taken to its nearest entry.
bool take(const double* values, int count, Settings& settings) {
  for (int i = 0; i < count; ++i) {
    if (!isValidPlain(kSavedIds[i], values[i])) return false;
  }
  Settings read;
  for (int i = 0; i < count; ++i) {
    const ParamId id = kSavedIds[i];
    read.plain[id] = stepCount(id) > 0 ? snapPlain(id, values[i]) : values[i];
  }
  settings = read;
  return true;
}

}  // namespace

void packValues(const Settings& settings, double values[kSavedParamCount]) {
  for (int i = 0; i < kSavedParamCount; ++i) {
    values[i] = settings.plain[kSavedIds[i]];
  }
}

bool writeState(vst3::IBStream* stream, const Settings& settings) {
  if (stream == nullptr) return false;
  unsigned char record[12 + kValuesSize];
  const std::uint32_t header[2] = {kNewest.number, kValuesSize};
  double values[kSavedParamCount];
  packValues(settings, values);
  std::memcpy(record, kMagic, 4);
  std::memcpy(record + 4, header, sizeof header);
  std::memcpy(record + 12, values, kValuesSize);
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
  double values[kSavedParamCount];
  if (!readExactly(stream, values, static_cast<std::int32_t>(header[1]))) {
    return false;
  }
  // What an older version does not hold reads as the default.
  return take(values, version->values, settings);
}

bool readValues(const void* data, std::uint32_t size, Settings& settings) {
  if (data == nullptr || size != kValuesSize) return false;
  double values[kSavedParamCount];
  std::memcpy(values, data, sizeof values);
  return take(values, kSavedParamCount, settings);
}

}  // namespace quorvel
