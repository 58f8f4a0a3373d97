#include "plugin/state.h"

#include <cstring>

namespace quorvel {
namespace {

const char kMagic[4] = {'Q', 'R', 'V', 'L'};
constexpr std::uint32_t kVersion = 2;
constexpr std::uint32_t kBodySize = kSavedParamCount * sizeof(double);
constexpr std::uint32_t kFirstVersion = 1;
constexpr std::uint32_t kFirstBodySize = 3 * sizeof(double);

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

// Takes `values` into `settings` if every one is in range.
bool take(const double (&values)[kSavedParamCount], Settings& settings) {
  for (int id = 0; id < kSavedParamCount; ++id) {
    if (!isValidPlain(id, values[id])) return false;
  }
  for (int id = 0; id < kSavedParamCount; ++id) {
    settings.plain[id] =
        stepCount(id) > 0 ? snapPlain(id, values[id]) : values[id];
  }
  return true;
}

}  // namespace

bool writeState(vst3::IBStream* stream, const Settings& settings) {
  if (stream == nullptr) return false;
  unsigned char record[12 + kBodySize];
  const std::uint32_t header[2] = {kVersion, kBodySize};
  std::memcpy(record, kMagic, 4);
  std::memcpy(record + 4, header, sizeof header);
  std::memcpy(record + 12, settings.plain, kBodySize);
  return writeExactly(stream, record, sizeof record);
}

bool readState(vst3::IBStream* stream, Settings& settings) {
  if (stream == nullptr) return false;
  unsigned char head[12];
  if (!readExactly(stream, head, sizeof head)) return false;
  std::uint32_t header[2];
  std::memcpy(header, head + 4, sizeof header);
  const bool current = header[0] == kVersion && header[1] == kBodySize;
  const bool first = header[0] == kFirstVersion && header[1] == kFirstBodySize;
  if (std::memcmp(head, kMagic, 4) != 0 || !(current || first)) return false;
  // What an older version does not hold reads as the default.
  const Settings defaults;
  double body[kSavedParamCount];
  std::memcpy(body, defaults.plain, sizeof body);
  if (!readExactly(stream, body, static_cast<std::int32_t>(header[1]))) {
    return false;
  }
  return take(body, settings);
}

bool readValues(const void* data, std::uint32_t size, Settings& settings) {
  if (data == nullptr || size != kBodySize) return false;
  double values[kSavedParamCount];
  std::memcpy(values, data, sizeof values);
  return take(values, settings);
}

}  // namespace quorvel
