// The processor's buses as a host sets them up: one stereo or mono bus in
// and out, the arrangements and setups it takes or refuses, and mono
// tracks processed as one channel.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "plugin_fixture.h"

namespace {

// One processor runs through the bus list, a series of arrangements and the sample sizes in turn;
// a second component, made further down, takes the setups. The arrangement rows build on what the
// earlier ones left, so their order matters.
TEST_F(PluginHostTest, HasOneInputAndOneOutputBus) {
  RunningProcessor p(factory(), 44100, vst3::kSample32);
  ASSERT_TRUE(p.ready());
  vst3::IComponent* component = p.component();
  struct Bus {
    std::int32_t type, dir;
    int count;
  };
  // The event rows expect a count of 0, so the inner loop never runs for them and only the refusal
  // of index 0 is checked.
  const Bus buses[] = {{vst3::kAudio, vst3::kInput, 1},
                       {vst3::kAudio, vst3::kOutput, 1},
                       {vst3::kEvent, vst3::kInput, 0},
                       {vst3::kEvent, vst3::kOutput, 0}};
  for (const Bus& bus : buses) {
    SCOPED_TRACE(testing::Message()
                 << "type " << bus.type << " dir " << bus.dir);
    ASSERT_EQ(component->getBusCount(bus.type, bus.dir), bus.count);
    vst3::BusInfo info;
    for (int i = 0; i < bus.count; ++i) {
      ASSERT_EQ(component->getBusInfo(bus.type, bus.dir, i, info),
                vst3::kResultOk);
      EXPECT_EQ(info.mediaType, bus.type);
      EXPECT_EQ(info.direction, bus.dir);
      EXPECT_EQ(info.channelCount, 2);
      EXPECT_EQ(info.busType, vst3::kMain);
      EXPECT_EQ(info.flags, vst3::kDefaultActive);
      EXPECT_FALSE(narrow(info.name).empty());
      // Starts at 0, so a call that reports success without writing the arrangement still fails
      // the comparison below.
      vst3::SpeakerArrangement arrangement = 0;
      EXPECT_EQ(p.audio()->getBusArrangement(bus.dir, i, arrangement),
                vst3::kResultOk);
      EXPECT_EQ(arrangement, vst3::kStereo);
    }
    // An index equal to the count is the first one past the end: 1 for the audio buses, 0 for the
    // event buses.
    EXPECT_NE(component->getBusInfo(bus.type, bus.dir, bus.count, info),
              vst3::kResultOk);
  }
  vst3::TUID controllerId;
  ASSERT_EQ(component->getControllerClassId(controllerId), vst3::kResultOk);
  // The id is 16 raw bytes with no terminator and may hold zeros, so the length is given
  // explicitly.
  EXPECT_EQ(std::string(controllerId, 16), cidOf("Component Controller Class"));

  // Stereo or mono on both buses; anything refused leaves the arrangement
  // in force as it was.
  struct Arrangement {
    const char* what;
    std::vector<vst3::SpeakerArrangement> in, out;
    vst3::tresult result;
    int channels;  // in force afterwards
  };
  // Each row starts from the arrangement the row before left in force. "stereo to mono" is refused
  // while mono holds, so 1 channel stays; "mono to stereo" is refused after "back to stereo", so 2
  // stay. Moving or adding a row can change the channels expected of the refused rows after it.
  const Arrangement arrangements[] = {
      {"stereo", {vst3::kStereo}, {vst3::kStereo}, vst3::kResultTrue, 2},
      {"mono", {vst3::kMono}, {vst3::kMono}, vst3::kResultTrue, 1},
      {"left only", {1}, {1}, vst3::kResultFalse, 1},
      {"stereo to mono", {vst3::kStereo}, {vst3::kMono}, vst3::kResultFalse, 1},
      {"back to stereo",
       {vst3::kStereo},
       {vst3::kStereo},
       vst3::kResultTrue,
       2},
      {"mono to stereo", {vst3::kMono}, {vst3::kStereo}, vst3::kResultFalse, 2},
      {"5.1", {0x3F}, {0x3F}, vst3::kResultFalse, 2},
      {"two inputs",
       {vst3::kStereo, vst3::kStereo},
       {vst3::kStereo},
       vst3::kResultFalse,
       2},
      {"no buses", {}, {}, vst3::kResultFalse, 2},
  };
  // Taken by copy, so that data() yields pointers to elements that are not const while the table
  // itself stays const. For "no buses" the vectors are empty and data() may be null, with counts
  // of 0.
  for (Arrangement a : arrangements) {
    SCOPED_TRACE(a.what);
    EXPECT_EQ(p.audio()->setBusArrangements(
                  a.in.data(), static_cast<int>(a.in.size()), a.out.data(),
                  static_cast<int>(a.out.size())),
              a.result);
    // Both directions are read back after refused rows too, so a call that changed one bus before
    // refusing the other would show here.
    for (int dir : {vst3::kInput, vst3::kOutput}) {
      vst3::BusInfo info;
      ASSERT_EQ(component->getBusInfo(vst3::kAudio, dir, 0, info),
                vst3::kResultOk);
      EXPECT_EQ(info.channelCount, a.channels);
      vst3::SpeakerArrangement arrangement = 0;
      ASSERT_EQ(p.audio()->getBusArrangement(dir, 0, arrangement),
                vst3::kResultOk);
      EXPECT_EQ(arrangement, a.channels == 2 ? vst3::kStereo : vst3::kMono);
    }
  }
  const std::pair<int, vst3::tresult> sizes[] = {
      {vst3::kSample32, vst3::kResultTrue},
      {vst3::kSample64, vst3::kResultTrue},
      {2, vst3::kResultFalse}};
  for (const auto& [size, result] : sizes) {
    EXPECT_EQ(p.audio()->canProcessSampleSize(size), result) << size;
  }

  // Setups as hosts hand them in before activating, odd ones included.
  auto* fresh =
      create<vst3::IComponent>("Audio Module Class", vst3::kIComponentIid);
  ASSERT_NE(fresh, nullptr);
  void* obj = nullptr;
  ASSERT_EQ(fresh->queryInterface(iidBytes(vst3::kIAudioProcessorIid), &obj),
            vst3::kResultOk);
  auto* audio = static_cast<vst3::IAudioProcessor*>(obj);
  struct Setup {
    const char* what;
    double sampleRate;
    int sampleSize;
    int maxSamplesPerBlock;
    vst3::tresult result;
  };
  // The rows close in on the limits: 0.5 is refused and 1 taken, 768000 taken and 1e300 refused
  // although it is finite. A block size of 0 is accepted. Not a number needs its own row because
  // it compares false with everything, so a check that only looks for rates too low or too high
  // would let it through.
  const Setup setups[] = {
      {"44.1 kHz", 44100, vst3::kSample32, 512, vst3::kResultOk},
      {"8 kHz in blocks of one", 8000, vst3::kSample32, 1, vst3::kResultOk},
      {"22.05 kHz, no block size", 22050, vst3::kSample32, 0, vst3::kResultOk},
      {"768 kHz, 64-bit", 768000, vst3::kSample64, 8192, vst3::kResultOk},
      {"zero", 0, vst3::kSample32, 512, vst3::kInvalidArgument},
      {"half a sample a second", 0.5, vst3::kSample32, 512,
       vst3::kInvalidArgument},
      {"one sample a second", 1, vst3::kSample32, 512, vst3::kResultOk},
      {"negative", -44100, vst3::kSample32, 512, vst3::kInvalidArgument},
      {"not a number", std::nan(""), vst3::kSample32, 512,
       vst3::kInvalidArgument},
      {"infinite", HUGE_VAL, vst3::kSample32, 512, vst3::kInvalidArgument},
      {"beyond any clock", 1e300, vst3::kSample32, 512, vst3::kInvalidArgument},
      {"sample size 2", 44100, 2, 512, vst3::kInvalidArgument},
  };
  for (const Setup& setup : setups) {
    SCOPED_TRACE(setup.what);
    // The members are filled by position, so the sample rate comes last here although it comes
    // first in Setup.
    vst3::ProcessSetup given{0, setup.sampleSize, setup.maxSamplesPerBlock,
                             setup.sampleRate};
    EXPECT_EQ(audio->setupProcessing(given), setup.result);
  }
  // Creation gave one reference and queryInterface a second on the same object, so the first
  // release leaves 1 and the second 0.
  EXPECT_EQ(audio->release(), 1u);
  EXPECT_EQ(fresh->release(), 0u);
}

TEST_F(PluginHostTest, MonoBusesAreOneChannel) {
  // Each format gets a new processor, so the modulation starts from phase 0 and can be computed
  // from the sample index alone.
  for (const Format& format : kFormats) {
    SCOPED_TRACE(format.name);
    RunningProcessor p(factory(), format.sampleRate, format.sampleSize,
                       quorvelState(3.0, 100.0, 0.0), vst3::kMono);
    ASSERT_TRUE(p.ready());
    for (int dir : {vst3::kInput, vst3::kOutput}) {
      vst3::BusInfo info;
      ASSERT_EQ(p.component()->getBusInfo(vst3::kAudio, dir, 0, info),
                vst3::kResultOk);
      EXPECT_EQ(info.channelCount, 1);
      vst3::SpeakerArrangement arrangement = 0;
      ASSERT_EQ(p.audio()->getBusArrangement(dir, 0, arrangement),
                vst3::kResultOk);
      EXPECT_EQ(arrangement, vst3::kMono);
    }
    const Stereo in = testSignal(format.sampleRate, 9000);
    // 9000 samples in blocks of 512 make 17 full blocks and a last one of 296. The expected gain
    // counts n from the start of the run, so the phase has to carry over from block to block.
    const Stereo out = p.run(in, 512);
    // Checked first because the loop indexes the output by the input's length.
    ASSERT_EQ(out[0].size(), in[0].size());
    for (size_t n = 0; n < in[0].size(); ++n) {
      // At 3 cycles a second and 48000 samples a second, for example, a cycle takes 16000 samples,
      // so sample 8000 lies at phase 0.5. The depth of 1.0 is the 100 % set in the state.
      const double gain = gainAt(fraction(3.0 * n / format.sampleRate), 1.0);
      ASSERT_NEAR(out[0][n], in[0][n] * gain, 1e-6) << n;
    }
  }
}

}  // namespace
