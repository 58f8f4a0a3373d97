// The plug-in's state reader, fed every byte string the fuzzer makes: it
// must refuse or accept without reading past the stream, and what it takes
// must be settings in range, with one of the presets chosen, that it writes
// out and reads back the same.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "plugin/settings/presets.h"
#include "plugin/settings/state.h"
#include "plugin_host.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  MemoryStream in(std::string(reinterpret_cast<const char*>(data), size));
  quorvel::Settings settings;
  if (!quorvel::readState(&in, settings)) return 0;
  for (quorvel::ParamId id : quorvel::kSavedIds) {
    const double plain = settings.plain[id];
    if (!quorvel::isValidPlain(id, plain)) std::abort();
    // A switch or list holds one of its entries.
    if (quorvel::stepCount(id) > 0 && plain != static_cast<int>(plain)) {
      std::abort();
    }
  }
  // The chosen preset is one of them.
  if (settings.preset < 0 || settings.preset >= quorvel::kPresetCount) {
    std::abort();
  }
  MemoryStream out;
  quorvel::Settings again;
  if (!quorvel::writeState(&out, settings)) std::abort();
  MemoryStream back(out.bytes());
  if (!quorvel::readState(&back, again)) std::abort();
  MemoryStream outAgain;
  quorvel::writeState(&outAgain, again);
  if (outAgain.bytes() != out.bytes()) std::abort();
  return 0;
}
