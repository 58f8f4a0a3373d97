#include "parameters.h"

#include <cstring>

namespace quorvel {
namespace {

// One parameter's range, texts and flags.
struct Param {
  const char* title;
  const char* units;
  double min;
  double max;
  double defaultValue;
  int decimals;
  int stepCount;
  int flags;
};

const Param kParams[kParamCount] = {
    {"Rate", "Hz", 0.1, 20.0, 4.0, 2, 0, vst3::kCanAutomate},
    {"Depth", "%", 0.0, 100.0, 50.0, 1, 0, vst3::kCanAutomate},
    {"Bypass", "", 0.0, 1.0, 0.0, 0, 1, vst3::kCanAutomate | vst3::kIsBypass},
};

const char kMagic[4] = {'Q', 'R', 'V', 'L'};
constexpr std::uint32_t kVersion = 1;
constexpr std::uint32_t kBodySize = 3 * sizeof(double);

// Also `min` for a value that is not a number.
double clamp(double value, double min, double max) {
  return !(value >= min) ? min : value > max ? max : value;
}

void copyText(const char* from, vst3::char16* to) {
  int i = 0;
  for (; from[i] != '\0' && i < 127; ++i) to[i] = from[i];
  to[i] = 0;
}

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

double toPlain(vst3::ParamID id, double normalized) {
  if (id >= kParamCount) return 0.0;
  const Param& p = kParams[id];
  normalized = clamp(normalized, 0.0, 1.0);
  if (p.stepCount > 0) return normalized >= 0.5 ? p.max : p.min;
  return p.min + normalized * (p.max - p.min);
}

double toNormalized(vst3::ParamID id, double plain) {
  if (id >= kParamCount) return 0.0;
  const Param& p = kParams[id];
  return (clamp(plain, p.min, p.max) - p.min) / (p.max - p.min);
}

bool describe(vst3::ParamID id, vst3::ParameterInfo& info) {
  if (id >= kParamCount) return false;
  const Param& p = kParams[id];
  std::memset(&info, 0, sizeof info);
  info.id = id;
  copyText(p.title, info.title);
  copyText(p.title, info.shortTitle);
  copyText(p.units, info.units);
  info.stepCount = p.stepCount;
  info.defaultNormalizedValue = toNormalized(id, p.defaultValue);
  info.unitId = 0;
  info.flags = p.flags;
  return true;
}

bool format(vst3::ParamID id, double normalized, vst3::String128 text) {
  if (id >= kParamCount) return false;
  const Param& p = kParams[id];
  const double plain = toPlain(id, normalized);
  char out[32];
  int n = 0;
  if (p.stepCount > 0) {
    std::strcpy(out, plain >= 0.5 ? "On" : "Off");
  } else {
    // Fixed point by hand, so the text never depends on the locale.
    long scale = 1;
    for (int i = 0; i < p.decimals; ++i) scale *= 10;
    const long scaled = static_cast<long>(plain * scale + 0.5);
    char digits[24];
    int count = 0;
    for (long rest = scaled; count == 0 || rest > 0 || count <= p.decimals;
         rest /= 10) {
      digits[count++] = static_cast<char>('0' + rest % 10);
    }
    while (count > 0) {
      if (count == p.decimals) out[n++] = '.';
      out[n++] = digits[--count];
    }
    out[n++] = ' ';
    std::strcpy(out + n, p.units);
  }
  copyText(out, text);
  return true;
}

bool parse(vst3::ParamID id, const vst3::char16* text, double& normalized) {
  if (id >= kParamCount || text == nullptr) return false;
  const Param& p = kParams[id];
  // Down to lower-case ASCII without spaces; anything else is not ours.
  char s[64];
  int n = 0;
  for (int i = 0; text[i] != 0; ++i) {
    const vst3::char16 c = text[i];
    if (c == ' ') continue;
    if (c > 0x7E || n == 63) return false;
    s[n++] = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  }
  s[n] = '\0';
  if (p.stepCount > 0) {
    const bool on = !std::strcmp(s, "on") || !std::strcmp(s, "1");
    const bool off = !std::strcmp(s, "off") || !std::strcmp(s, "0");
    if (!on && !off) return false;
    normalized = on ? 1.0 : 0.0;
    return true;
  }
  double value = 0.0;
  double fraction = 0.0;
  int digits = 0;
  int i = 0;
  for (; s[i] >= '0' && s[i] <= '9'; ++i, ++digits) {
    value = value * 10 + (s[i] - '0');
  }
  if (s[i] == '.') {
    double weight = 0.1;
    for (++i; s[i] >= '0' && s[i] <= '9'; ++i, ++digits, weight /= 10) {
      fraction += (s[i] - '0') * weight;
    }
  }
  if (digits == 0) return false;
  char units[8];
  int u = 0;
  for (const char* c = p.units; *c != '\0'; ++c) {
    units[u++] =
        static_cast<char>(*c >= 'A' && *c <= 'Z' ? *c - 'A' + 'a' : *c);
  }
  units[u] = '\0';
  if (s[i] != '\0' && std::strcmp(s + i, units) != 0) return false;
  normalized = toNormalized(id, value + fraction);
  return true;
}

bool writeState(vst3::IBStream* stream, const Settings& settings) {
  if (stream == nullptr) return false;
  unsigned char record[12 + kBodySize];
  const std::uint32_t header[2] = {kVersion, kBodySize};
  const double body[3] = {settings.rate, settings.depth, settings.bypass};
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
  if (std::memcmp(head, kMagic, 4) != 0 || header[0] != kVersion ||
      header[1] != kBodySize) {
    return false;
  }
  double body[3];
  if (!readExactly(stream, body, sizeof body)) return false;
  for (int i = 0; i < kParamCount; ++i) {
    // Also false for NaN.
    if (!(body[i] >= kParams[i].min && body[i] <= kParams[i].max)) {
      return false;
    }
  }
  settings.rate = body[kRateId];
  settings.depth = body[kDepthId];
  settings.bypass = body[kBypassId] >= 0.5 ? 1.0 : 0.0;
  return true;
}

}  // namespace quorvel
