// The processor's and the controller's readers of messages, fed every
// message the fuzzer makes: the first byte picks the id, the second the
// attribute the values come in (its name and kind), whether the
// processor's audio runs and whether a preset's index comes too (from the
// third byte, as a signed number), and the rest are the attribute's bytes.
// Both must take or refuse without reading outside what they were given,
// and what they take must be values in range with one of the presets
// chosen, which their states write and read back the same.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "plugin/controller.h"
#include "plugin/processor.h"
#include "plugin/settings/presets.h"
#include "plugin/settings/state.h"
#include "plugin_host.h"

namespace {

// The state `save` writes must read back, in range, and write again the
// same (the controller's own state then goes on with its editor's record).
template <typename Saver>
void checkState(Saver save) {
  MemoryStream out;
  if (!save(&out)) std::abort();
  MemoryStream back(out.bytes());
  quorvel::Settings settings;
  if (!quorvel::readState(&back, settings)) std::abort();
  for (quorvel::ParamId id : quorvel::kSavedIds) {
    if (!quorvel::isValidPlain(id, settings.plain[id])) std::abort();
  }
  if (settings.preset < 0 || settings.preset >= quorvel::kPresetCount) {
    std::abort();
  }
  MemoryStream again;
  quorvel::writeState(&again, settings);
  if (out.bytes().compare(0, again.bytes().size(), again.bytes()) != 0) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  if (size < 3) return 0;
  static const char* const kIds[] = {"QuorvelValues", "QuorvelStateLoaded",
                                     "quorvelvalues", "QuorvelValues2", ""};
  auto* message = new HostMessage(nullptr);
  const int pick = data[0] % 6;
  message->setMessageID(pick < 5 ? kIds[pick] : nullptr);
  const char* name = data[1] & 4 ? "value" : "values";
  vst3::IAttributeList* attributes = message->getAttributes();
  if (data[1] & 32) {
    attributes->setInt("preset", static_cast<std::int8_t>(data[2]));
  }
  const std::string bytes(reinterpret_cast<const char*>(data + 3), size - 3);
  switch (data[1] & 3) {
    case 0:
      attributes->setBinary(name, bytes.data(),
                            static_cast<vst3::uint32>(bytes.size()));
      break;
    case 1:
      attributes->setBinary(name, nullptr, 0);
      break;
    case 2:
      attributes->setFloat(name, bytes.empty() ? 0.0 : bytes[0]);
      break;
    default:
      break;
  }

  quorvel::Processor* processor = quorvel::Processor::create();
  quorvel::Controller* controller = quorvel::Controller::create();
  if (data[1] & 8) {
    // Audio runs: one block of silence processed.
    float silence[2][16] = {};
    float out[2][16];
    float* in[2] = {silence[0], silence[1]};
    float* outs[2] = {out[0], out[1]};
    vst3::AudioBusBuffers buses[2] = {};
    buses[0].numChannels = buses[1].numChannels = 2;
    buses[0].channelBuffers32 = in;
    buses[1].channelBuffers32 = outs;
    vst3::ProcessData process{};
    process.symbolicSampleSize = vst3::kSample32;
    process.numSamples = 16;
    process.numInputs = process.numOutputs = 1;
    process.inputs = buses;
    process.outputs = buses + 1;
    processor->setActive(true);
    processor->setProcessing(true);
    processor->process(process);
  }
  processor->notify(message);
  controller->notify(message);
  if (data[1] & 16) {
    // Read twice, as two proxies might pass it on.
    processor->notify(message);
  }
  checkState([processor](vst3::IBStream* s) {
    return processor->getState(s) == vst3::kResultOk;
  });
  checkState([controller](vst3::IBStream* s) {
    return controller->getState(s) == vst3::kResultOk;
  });
  if (message->release() != 0) std::abort();
  processor->release();
  controller->release();
  return 0;
}
