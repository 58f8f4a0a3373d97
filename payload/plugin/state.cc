#include "plugin/state.h"

#include <cmath>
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

}  // namespace

bool writeState(vst3::IBStream* stream, const Settings& settings) {
  if (stream == nullptr) return false;
  unsigned char record[12 + kBodySize];
  const std::uint32_t header[2] = {kVersion, kBodySize};
  const double body[kSavedParamCount] = {settings.rate, settings.depth,
                                         settings.bypass, settings.sync,
                                         settings.division};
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
  const bool current = header[0] == kVersion && header[1] == kBodySize;
  const bool first = header[0] == kFirstVersion && header[1] == kFirstBodySize;
  if (std::memcmp(head, kMagic, 4) != 0 || !(current || first)) return false;
  Settings read;
  double body[kSavedParamCount] = {read.rate, read.depth, read.bypass,
                                   read.sync, read.division};
  if (!readExactly(stream, body, static_cast<std::int32_t>(header[1]))) {
    return false;
  }
  for (int i = 0; i < kSavedParamCount; ++i) {
    if (!isValidPlain(i, body[i])) return false;
  }
  settings.rate = body[kRateId];
  settings.depth = body[kDepthId];
  settings.bypass = body[kBypassId] >= 0.5 ? 1.0 : 0.0;
  settings.sync = body[kSyncId] >= 0.5 ? 1.0 : 0.0;
  settings.division = std::round(body[kDivisionId]);
  return true;
}

}  // namespace quorvel
