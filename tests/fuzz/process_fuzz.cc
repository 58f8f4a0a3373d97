// The plug-in's processor driven by the fuzzer as no host would: any setup
// it accepts, then blocks of any length with any transport, any parameter
// queues, missing buffers and silence flags. Nothing may read or write
// outside the buffers (the sanitizers see to that), allocate or free memory
// while processing, or make a finite input anything but a finite output no
// louder than the input.
#include <fuzzer/FuzzedDataProvider.h>
#include <sanitizer/allocator_interface.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "plugin/processor.h"
#include "plugin_host.h"

namespace {

// Both the capacity of every channel buffer and the largest block announced in the setup. Block
// lengths are drawn from 0 up to this, so a block always fits its buffers.
constexpr int kMostSamples = 4096;

// Set while `process` runs: an allocation then ends the run.
bool processing = false;

// The hooks run for each allocation in the whole program, the fuzzer's own included, so the flag
// decides which of them count.
void onAllocate(const volatile void*, std::size_t) {
  if (processing) std::abort();
}

void onFree(const volatile void*) {
  if (processing) std::abort();
}

// A double from the fuzzer's bytes: usually an ordinary value, often one
// a careless host might send.
double anyValue(FuzzedDataProvider& fuzz) {
  static const double kSpecial[] = {0.0,   -0.0,     1.0,      -1.0,  0.5,
                                    120.0, 1e12,     -1e12,    1e300, 1e-300,
                                    NAN,   INFINITY, -INFINITY};
  // Draws 2 and 3 both fall to the default, so about half the values are ordinary, a quarter raw
  // bits and a quarter from the table.
  switch (fuzz.ConsumeIntegralInRange(0, 3)) {
    case 0: {
      // Any 64 bits make a double, so this also reaches NaNs with odd payloads and denormals that
      // no range would give.
      const std::uint64_t bits = fuzz.ConsumeIntegral<std::uint64_t>();
      double value;
      std::memcpy(&value, &bits, sizeof value);
      return value;
    }
    case 1:
      return kSpecial[fuzz.ConsumeIntegralInRange<std::size_t>(
          0, std::size(kSpecial) - 1)];
    default:
      return fuzz.ConsumeFloatingPointInRange(-2.0, 300.0);
  }
}

// One block's buffers of either sample size: channels 0 and 1 in, 2 and 3
// out.
template <typename Sample>
struct Buffers {
  // Each channel is a heap block of its own, so the sanitizer can notice a run past its end.
  std::vector<Sample> samples[4];
  Sample* channels[4];

  // The pointers are taken after the resize and hold only while the vectors keep their storage: a
  // later resize, or a copy of the struct, would leave them pointing elsewhere.
  Buffers() {
    for (int c = 0; c < 4; ++c) {
      samples[c].resize(kMostSamples);
      channels[c] = samples[c].data();
    }
  }
};

// Channel 1 runs one radian ahead of channel 0, so the two inputs differ. The outputs are preset
// to 7, well above the loudest input of 1, so a sample the processor leaves unwritten fails
// `check`, and so does one left over from an earlier block.
template <typename Sample>
void fill(FuzzedDataProvider& fuzz, Buffers<Sample>& buffers, int count) {
  const double frequency = fuzz.ConsumeFloatingPointInRange(0.0, 0.5);
  const double loudness = fuzz.ConsumeFloatingPointInRange(0.0, 1.0);
  for (int c = 0; c < 4; ++c) {
    for (int n = 0; n < count; ++n) {
      buffers.samples[c][n] =
          c < 2 ? static_cast<Sample>(loudness * std::sin(frequency * n + c))
                : static_cast<Sample>(7);
    }
  }
}

// What came out of channel `c` against what went in: finite, and no louder.
template <typename Sample>
void check(const Buffers<Sample>& buffers, int c, bool silent, int count) {
  // A silent input counts as 0, which leaves no tolerance: the output must then be exactly 0.
  // Otherwise the margin is relative, so an input of 0.5 allows up to 0.5000005.
  for (int n = 0; n < count; ++n) {
    const double in = silent ? 0.0 : buffers.samples[c][n];
    const double out = buffers.samples[c + 2][n];
    if (!std::isfinite(out) || std::fabs(out) > std::fabs(in) * (1 + 1e-6)) {
      std::fprintf(stderr, "channel %d, sample %d of %d: %.17g in, %.17g out\n",
                   c, n, count, in, out);
      std::abort();
    }
  }
}

}  // namespace

// Runs once, before the first input. Installing the hooks per input would add another pair each
// time.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  __sanitizer_install_malloc_and_free_hooks(onAllocate, onFree);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  FuzzedDataProvider fuzz(data, size);
  quorvel::Processor* processor = quorvel::Processor::create();
  vst3::IAudioProcessor* audio = processor;
  vst3::IComponent* component = processor;

  static const double kRates[] = {8000, 44100, 48000, 96000, 768000};
  // The sample size goes from 0 to 2, one past the two that VST 3 defines, and the rate may be
  // NaN, negative or infinite. The result of the call is not looked at, as a refusal is a fair
  // answer.
  vst3::ProcessSetup setup{0, fuzz.ConsumeIntegralInRange(0, 2), kMostSamples,
                           fuzz.ConsumeBool()
                               ? anyValue(fuzz)
                               : kRates[fuzz.ConsumeIntegralInRange(0, 4)]};
  audio->setupProcessing(setup);
  vst3::SpeakerArrangement arrangements[] = {vst3::kStereo, vst3::kMono, 1,
                                             0x3F};
  vst3::SpeakerArrangement in = arrangements[fuzz.ConsumeIntegralInRange(0, 3)];
  vst3::SpeakerArrangement out =
      fuzz.ConsumeBool() ? in : arrangements[fuzz.ConsumeIntegralInRange(0, 3)];
  audio->setBusArrangements(&in, 1, &out, 1);
  // The arrangement asked for may be refused, so the one in force is read back, and it decides how
  // many output channels are checked.
  vst3::SpeakerArrangement inForce = vst3::kStereo;
  audio->getBusArrangement(vst3::kOutput, 0, inForce);
  const int channelsInForce = inForce == vst3::kMono ? 1 : 2;
  if (fuzz.ConsumeBool()) {
    std::vector<double> values = {
        fuzz.ConsumeFloatingPointInRange(0.1, 20.0),
        fuzz.ConsumeFloatingPointInRange(0.0, 100.0),
        static_cast<double>(fuzz.ConsumeBool()),
        static_cast<double>(fuzz.ConsumeBool()),
        static_cast<double>(fuzz.ConsumeIntegralInRange(0, 13)),
        static_cast<double>(fuzz.ConsumeIntegralInRange(0, 6)),
        fuzz.ConsumeFloatingPointInRange(0.0, 100.0),
        fuzz.ConsumeFloatingPointInRange(0.0, 180.0),
        fuzz.ConsumeFloatingPointInRange(0.0, 360.0),
        fuzz.ConsumeFloatingPointInRange(10.0, 90.0)};
    // Sixteen more values follow the ten above, 26 in all, and their order in the list is what
    // gives each its meaning.
    for (int step = 0; step < 16; ++step) {
      values.push_back(fuzz.ConsumeFloatingPointInRange(0.0, 100.0));
    }
    MemoryStream state(
        quorvelState(values, fuzz.ConsumeIntegralInRange(-1, 21)));
    component->setState(&state);
  }
  component->setActive(true);
  audio->setProcessing(true);

  Buffers<float> narrow;
  Buffers<double> wide;
  const int blocks = fuzz.ConsumeIntegralInRange(1, 12);
  // Once the bytes run out, every draw returns its lowest value, so further blocks would test
  // nothing new.
  for (int block = 0; block < blocks && fuzz.remaining_bytes() > 0; ++block) {
    const bool is64 = fuzz.ConsumeBool();
    const int count = fuzz.ConsumeIntegralInRange(0, kMostSamples);
    // Inputs are buses 0 and 1, outputs 2 and 3. Only 0 and 2 get buffers; the second of each pair
    // may claim channels while its pointer stays null.
    vst3::AudioBusBuffers buses[4] = {};
    for (vst3::AudioBusBuffers& bus : buses) {
      bus.numChannels = fuzz.ConsumeIntegralInRange(0, 2);
      bus.silenceFlags = fuzz.ConsumeIntegral<std::uint64_t>();
    }
    if (is64) {
      fill(fuzz, wide, count);
      buses[0].channelBuffers64 = wide.channels;
      buses[2].channelBuffers64 = wide.channels + 2;
    } else {
      fill(fuzz, narrow, count);
      buses[0].channelBuffers32 = narrow.channels;
      buses[2].channelBuffers32 = narrow.channels + 2;
    }
    if (fuzz.ConsumeBool()) buses[0].channelBuffers32 = nullptr;

    ParameterChanges changes;
    // Queues for every id: program changes (the preset's), and the
    // read-only parameters' and one past the last too, which are not the
    // host's to send.
    const int queues = fuzz.ConsumeIntegralInRange(0, 12);
    for (int q = 0; q < queues; ++q) {
      std::vector<ValueQueue::Point> points;
      const vst3::ParamID id =
          fuzz.ConsumeIntegralInRange(0, quorvel::kIdLimit);
      // This `count` is the number of points and hides the block's length of the same name until
      // the loop body ends.
      const int count = fuzz.ConsumeIntegralInRange(0, 12);
      for (int i = 0; i < count; ++i) {
        // Offsets come unsorted, either any 32-bit number or one from just before the block to
        // just past the longest one.
        const std::int32_t offset = fuzz.ConsumeBool()
                                        ? fuzz.ConsumeIntegral<std::int32_t>()
                                        : fuzz.ConsumeIntegralInRange(-2, 4100);
        points.push_back({offset, anyValue(fuzz)});
      }
      changes.add(ValueQueue(id, points));
    }
    vst3::ProcessContext context{};
    context.state = fuzz.ConsumeIntegral<std::uint32_t>();
    context.tempo = anyValue(fuzz);
    context.projectTimeMusic = anyValue(fuzz);
    context.sampleRate = anyValue(fuzz);
    OutputChanges meter;

    vst3::ProcessData process{};
    process.symbolicSampleSize = is64 ? vst3::kSample64 : vst3::kSample32;
    process.numSamples = fuzz.ConsumeBool() ? count : -count;
    process.numInputs = fuzz.ConsumeIntegralInRange(0, 2);
    process.numOutputs = fuzz.ConsumeIntegralInRange(0, 2);
    process.inputs = fuzz.ConsumeBool() ? buses : nullptr;
    process.outputs = fuzz.ConsumeBool() ? buses + 2 : nullptr;
    process.inputParameterChanges = fuzz.ConsumeBool() ? &changes : nullptr;
    process.outputParameterChanges = fuzz.ConsumeBool() ? &meter : nullptr;
    process.processContext = fuzz.ConsumeBool() ? &context : nullptr;

    // Taken before the call, so that the check goes by the flags as they were sent.
    const std::uint64_t inSilence = buses[0].silenceFlags;
    // Raised only around the call, since filling buffers and building queues allocate too.
    processing = true;
    audio->process(process);
    processing = false;

    if (process.numSamples <= 0 || process.numOutputs < 1 ||
        process.outputs == nullptr) {
      continue;
    }
    // `channelBuffers32` answers for both sample sizes, as VST 3 keeps it in a union with
    // `channelBuffers64`.
    const bool input = process.numInputs > 0 && process.inputs != nullptr &&
                       buses[0].channelBuffers32 != nullptr;
    // The smaller of the two counts: with mono in force and a bus of 2 channels, only channel 0 is
    // checked.
    const int channels = buses[2].numChannels < channelsInForce
                             ? buses[2].numChannels
                             : channelsInForce;
    for (int c = 0; c < channels; ++c) {
      // A flagged channel is silent even though its buffer still holds the sine: flags of 2
      // silence channel 1 alone.
      const bool silent =
          !input || c >= buses[0].numChannels || (inSilence & (1ull << c)) != 0;
      if (is64) {
        check(wide, c, silent, count);
      } else {
        check(narrow, c, silent, count);
      }
    }
  }
  // Every input gets a new processor and takes it down here, so nothing carries over to the next
  // run.
  audio->setProcessing(false);
  component->setActive(false);
  component->terminate();
  processor->release();
  return 0;
}
