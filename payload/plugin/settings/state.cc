#include "plugin/settings/state.h"

#include <cstring>

#include "plugin/settings/presets.h"

namespace quorvel {
namespace {

const char kMagic[4] = {'Q', 'R', 'V', 'L'};

// Each version a state may have, oldest first: its number, how many of
// kSavedIds it holds, and whether the chosen preset's index follows them.
// The last is written.
struct Version {
  std::uint32_t number;
  int values;
  bool preset;

  constexpr std::uint32_t size() const {
    return (values + (preset ? 1 : 0)) * sizeof(double);
  }
};
constexpr Version kVersions[] = {
    {1, 3, false}, {2, 5, false}, {3, 9, true}, {4, kSavedParamCount, true}};
constexpr Version kNewest = kVersions[sizeof kVersions / sizeof *kVersions - 1];
static_assert(kNewest.values * sizeof(double) == kValuesSize);
// The most a state holds.
constexpr int kMostDoubles = kSavedParamCount + 1;
static_assert(kNewest.size() == kMostDoubles * sizeof(double));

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
    if (header[0] == version.number && header[1] == version.size()) {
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
  unsigned char record[12 + kNewest.size()];
  const std::uint32_t header[2] = {kNewest.number, kNewest.size()};
  double values[kMostDoubles];
  packValues(settings, values);
  values[kSavedParamCount] = settings.preset;
  std::memcpy(record, kMagic, 4);
  std::memcpy(record + 4, header, sizeof header);
  std::memcpy(record + 12, values, kNewest.size());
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
  double values[kMostDoubles];
  if (!readExactly(stream, values, static_cast<std::int32_t>(header[1]))) {
    return false;
  }
  // What an older version does not hold reads as the default, with the
  // preset that has the defaults.
  Settings read;
  if (!take(values, version->values, read)) return false;
  read.preset = version->preset ? presetIndexOf(values[version->values]) : 0;
  settings = read;
  return true;
}

bool readValues(const void* data, std::uint32_t size, Settings& settings) {
  if (data == nullptr || size != kValuesSize) return false;
  double values[kSavedParamCount];
  std::memcpy(values, data, sizeof values);
  const int preset = settings.preset;
  if (!take(values, kSavedParamCount, settings)) return false;
  settings.preset = preset;
  return true;
}

}  // namespace quorvel
