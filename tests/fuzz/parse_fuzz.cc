// The plug-in's reader of typed values, fed every text the fuzzer makes: the
// first byte picks the parameter id (every id, the preset's, one past the
// last and those of the read-only parameters included), the rest is UTF-16.
// What it accepts must be a value in range whose own text reads back as
// itself.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "plugin/settings/parameter_text.h"

namespace {

std::vector<vst3::char16> textOf(const vst3::String128 text) {
  std::vector<vst3::char16> copy;
  for (int i = 0; i < 128 && text[i] != 0; ++i) copy.push_back(text[i]);
  copy.push_back(0);
  return copy;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  if (size < 1) return 0;
  const vst3::ParamID id = data[0] % (quorvel::kIdLimit + 1);
  std::vector<vst3::char16> typed((size - 1) / 2 + 1, 0);
  std::memcpy(typed.data(), data + 1, (size - 1) / 2 * 2);
  double normalized = -1;
  if (!quorvel::parse(id, typed.data(), normalized)) return 0;
  if (!(normalized >= 0.0 && normalized <= 1.0)) std::abort();
  vst3::String128 shown;
  if (!quorvel::format(id, normalized, shown)) std::abort();
  double again = -1;
  if (!quorvel::parse(id, textOf(shown).data(), again)) std::abort();
  vst3::String128 shownAgain;
  quorvel::format(id, again, shownAgain);
  if (textOf(shown) != textOf(shownAgain)) std::abort();
  return 0;
}
