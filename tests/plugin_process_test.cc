// The processor's gain as a host hears it at each sample rate and size:
// untouched at depth 0 and in bypass, on the gain curve over any blocks and
// for ten minutes, without jumps, from the start again after a restart,
// and whatever empty or silent blocks a host hands in; and the output level
// it reports, the peak of what comes out.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "plugin_fixture.h"

namespace {

TEST_F(PluginHostTest, DepthZeroAndBypassLeaveTheSignalAlone) {
  struct Case {
    const char* what;
    std::string state;
  };
  const Case cases[] = {
      {"depth 0", quorvelState(7.0, 0.0, 0.0)},
      {"bypass", quorvelState(7.0, 100.0, 1.0)},
  };
  for (const Format& format : kFormats) {
    for (const Case& c : cases) {
      // Also denormal numbers while denormals are flushed to zero, as audio
      // threads run: multiplying by a gain of 1 would turn them into 0,
      // copying does not.
      for (bool denormals : {false, true}) {
        SCOPED_TRACE(testing::Message() << c.what << ", " << format.name
                                        << (denormals ? ", denormals" : ""));
        RunningProcessor p(factory(), format.sampleRate, format.sampleSize,
                           c.state);
        ASSERT_TRUE(p.ready());
        const double tiny =
            format.sampleSize == vst3::kSample32 ? 1e-40f : 1e-310;
        Stereo in = testSignal(format.sampleRate, 20000);
        if (denormals) {
          p.flushDenormals();
          in = {Channel(3000, tiny), Channel(3000, -tiny)};
        }
        const Stereo out = p.run(in, 512);
        for (int ch = 0; ch < 2; ++ch) {
          for (size_t n = 0; n < in[ch].size(); ++n) {
            ASSERT_EQ(out[ch][n], in[ch][n]) << "channel " << ch << " at " << n;
          }
        }
      }
    }
  }
}

TEST_F(PluginHostTest, SwitchingToBypassOrDepthZeroEndsBitForBit) {
  struct Case {
    const char* what;
    vst3::ParamID id;
    double normalized;
  };
  const Case cases[] = {{"bypass on", 2, 1.0}, {"depth to 0", 1, 0.0}};
  for (const Format& format : kFormats) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.what << ", " << format.name);
      RunningProcessor p(factory(), format.sampleRate, format.sampleSize,
                         quorvelState(5.0, 100.0, 0.0));
      ASSERT_TRUE(p.ready());
      const Stereo in = testSignal(format.sampleRate, 20000);
      const Stereo out = p.run(in, 256, {{5000, c.id, c.normalized}});
      // Smoothed for a moment, then untouched.
      const size_t settled = 5000 + static_cast<size_t>(format.sampleRate / 20);
      for (int ch = 0; ch < 2; ++ch) {
        for (size_t n = settled; n < in[ch].size(); ++n) {
          ASSERT_EQ(out[ch][n], in[ch][n]) << "channel " << ch << " at " << n;
        }
      }
      EXPECT_LT(largestStep(out[1]), 0.01);
    }
  }
}

TEST_F(PluginHostTest, FullDepthFollowsTheGainCurve) {
  const double rates[] = {0.1, 1.0, 5.0, 20.0};
  for (const Format& format : kFormats) {
    for (double rate : rates) {
      SCOPED_TRACE(testing::Message() << rate << " Hz, " << format.name);
      RunningProcessor p(factory(), format.sampleRate, format.sampleSize,
                         quorvelState(rate, 100.0, 0.0));
      ASSERT_TRUE(p.ready());
      const Stereo in = testSignal(format.sampleRate, 30000);
      const Stereo out = p.run(in, 500);
      for (size_t n = 0; n < in[0].size(); ++n) {
        const double t = n / format.sampleRate;
        const double gain = 1 - (1 - std::cos(2 * kPi * rate * t)) / 2;
        for (int ch = 0; ch < 2; ++ch) {
          ASSERT_NEAR(out[ch][n], in[ch][n] * gain, 1e-6)
              << "channel " << ch << " at " << n;
        }
      }
    }
  }
}

TEST_F(PluginHostTest, HalfDepthFollowsTheGainCurveAcrossAnyBlocks) {
  const std::vector<int> blockSizes[] = {{4096}, {1, 7, 100, 333, 64, 4096}};
  const Format& format = kFormats[0];
  Stereo first;
  for (const std::vector<int>& sizes : blockSizes) {
    SCOPED_TRACE(testing::Message() << "first block " << sizes[0]);
    RunningProcessor p(factory(), format.sampleRate, format.sampleSize,
                       quorvelState(3.0, 50.0, 0.0));
    ASSERT_TRUE(p.ready());
    const Stereo in = testSignal(format.sampleRate, 20000);
    Stereo out;
    for (size_t start = 0, i = 0; start < in[0].size(); ++i) {
      const size_t end =
          std::min(in[0].size(), start + sizes[std::min(i, sizes.size() - 1)]);
      Stereo part;
      for (int ch = 0; ch < 2; ++ch) {
        part[ch].assign(in[ch].begin() + start, in[ch].begin() + end);
      }
      const Stereo done = p.block(part);
      for (int ch = 0; ch < 2; ++ch) {
        out[ch].insert(out[ch].end(), done[ch].begin(), done[ch].end());
      }
      start = end;
    }
    for (size_t n = 0; n < in[0].size(); ++n) {
      const double gain =
          1 - 0.5 * (1 - std::cos(2 * kPi * 3.0 * n / format.sampleRate)) / 2;
      ASSERT_NEAR(out[1][n], in[1][n] * gain, 1e-6) << n;
    }
    if (first[0].empty()) {
      first = out;
    } else {
      EXPECT_EQ(out, first);
    }
  }
}

TEST_F(PluginHostTest, ParameterJumpsDoNotJumpTheOutput) {
  struct Case {
    const char* what;
    std::string state;
    std::vector<RunningProcessor::Change> changes;
    std::string stateAfter;  // checked when not empty
  };
  const double nan = std::nan("");
  // At 5 Hz the gain is lowest 0.1 s in; the jumps come then.
  const Case cases[] = {
      {"depth 0 to 100 %", quorvelState(5.0, 0.0, 0.0), {{4410, 1, 1.0}}, ""},
      {"depth 100 to 0 %", quorvelState(5.0, 100.0, 0.0), {{4410, 1, 0.0}}, ""},
      {"bypass on", quorvelState(5.0, 100.0, 0.0), {{4410, 2, 1.0}}, ""},
      {"bypass off", quorvelState(5.0, 100.0, 1.0), {{4410, 2, 0.0}}, ""},
      {"rate 5 to 20 Hz",
       quorvelState(5.0, 100.0, 0.0),
       {{4000, 0, rateNormalized(20.0)}},
       ""},
      {"several at once",
       quorvelState(5.0, 0.0, 0.0),
       {{4410, 1, 1.0}, {4410, 0, 1.0}, {6000, 2, 1.0}},
       ""},
      // A value that is not a number carries none: the one before stays, and
      // later ones still count.
      {"rate not a number, then 10 Hz",
       quorvelState(5.0, 100.0, 0.0),
       {{4000, 0, nan}, {8000, 0, rateNormalized(10.0)}},
       ""},
      {"depth not a number",
       quorvelState(5.0, 100.0, 0.0),
       {{4000, 1, nan}},
       quorvelState(5.0, 100.0, 0.0)},
      {"bypass not a number",
       quorvelState(5.0, 100.0, 1.0),
       {{4000, 2, nan}},
       quorvelState(5.0, 100.0, 1.0)},
  };
  for (const Format& format : kFormats) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.what << ", " << format.name);
      RunningProcessor p(factory(), format.sampleRate, format.sampleSize,
                         c.state);
      ASSERT_TRUE(p.ready());
      const Stereo in = testSignal(format.sampleRate, 12000);
      const Stereo out = p.run(in, 441, c.changes);
      // The constant channel moves by less than 1 % of its level per sample.
      EXPECT_LT(largestStep(out[1]), 0.0075);
      // And it stays a number throughout.
      for (int ch = 0; ch < 2; ++ch) {
        const size_t firstNotFinite =
            std::find_if(out[ch].begin(), out[ch].end(),
                         [](double v) { return !std::isfinite(v); }) -
            out[ch].begin();
        EXPECT_EQ(firstNotFinite, out[ch].size()) << "channel " << ch;
      }
      if (!c.stateAfter.empty()) {
        MemoryStream now;
        ASSERT_EQ(p.component()->getState(&now), vst3::kResultOk);
        EXPECT_EQ(now.bytes(), c.stateAfter);
      }
    }
  }
}

TEST_F(PluginHostTest, OutputLevelIsThePeakOfWhatComesOut) {
  // Full depth at 5 Hz, in blocks of 240: a host's meter gets, for each
  // block, the largest magnitude among the samples that come out. In the
  // quiet part of the cycle that is far below the input's. The gains come
  // on one cosine (steady, and with Depth moving) or one by one (Rate
  // moving). Depth and Rate move along lines to a point at each block's
  // last sample; Depth is full where the cycle is quietest.
  constexpr int kBlock = 240, kSamples = 200 * kBlock;
  std::vector<RunningProcessor::Change> depthMoving, rateMoving;
  for (int end = kBlock - 1; end < kSamples; end += kBlock) {
    const double depth = 1 - 0.025 * (1 + std::cos(2 * kPi * end / 9600.0));
    depthMoving.push_back({end, kDepth, depth});
    rateMoving.push_back({end, kRate_, rateNormalized(5.0 + end * 1e-5)});
  }
  struct Case {
    const char* what;
    std::vector<RunningProcessor::Change> changes;
  };
  const Case cases[] = {
      {"steady", {}},
      {"Depth moving", depthMoving},
      {"Rate moving", rateMoving},
  };
  for (int size : {vst3::kSample32, vst3::kSample64}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message()
                   << c.what << (size == vst3::kSample32 ? ", 32" : ", 64"));
      RunningProcessor p(factory(), kRate, size, quorvelState(5.0, 100.0, 0.0));
      ASSERT_TRUE(p.ready());
      const Stereo in = testSignal(kRate, kSamples);
      double quietest = 1.0;  // the lowest ratio of output peak to input's
      int wrong = 0;          // blocks whose level is not their peak
      std::string first;      // the first of them
      for (int start = 0; start < kSamples; start += kBlock) {
        Stereo part;
        for (int ch = 0; ch < 2; ++ch) {
          part[ch].assign(in[ch].begin() + start,
                          in[ch].begin() + start + kBlock);
        }
        std::vector<RunningProcessor::Change> changes;
        for (RunningProcessor::Change change : c.changes) {
          change.at -= start;
          changes.push_back(change);
        }
        const Stereo out = p.run(part, kBlock, changes);
        double peak = 0.0, inputPeak = 0.0;
        for (int ch = 0; ch < 2; ++ch) {
          for (int n = 0; n < kBlock; ++n) {
            peak = std::max(peak, std::fabs(out[ch][n]));
            inputPeak = std::max(inputPeak, std::fabs(part[ch][n]));
          }
        }
        ASSERT_EQ(p.outputLevelPoints(), 1) << "block at " << start;
        if (!(std::fabs(p.outputLevel() - peak) <= peak * 1.2e-7) &&
            wrong++ == 0) {
          first = "block at " + std::to_string(start) + ": level " +
                  std::to_string(p.outputLevel()) + ", output peak " +
                  std::to_string(peak) + ", input peak " +
                  std::to_string(inputPeak);
        }
        quietest = std::min(quietest, peak / inputPeak);
      }
      EXPECT_EQ(wrong, 0) << "the first: " << first;
      EXPECT_LT(quietest, 0.01);
    }
  }
}

TEST_F(PluginHostTest, ProcessingRestartsFromTheStartOfTheCycle) {
  RunningProcessor p(factory(), 44100, vst3::kSample32,
                     quorvelState(3.0, 100.0, 0.0));
  ASSERT_TRUE(p.ready());
  const Stereo in = testSignal(44100, 3000);
  const Stereo first = p.run(in, 512);
  EXPECT_NE(p.run(in, 512), first);
  struct Restart {
    const char* what;
    void (*apply)(RunningProcessor&);
  };
  const Restart restarts[] = {
      {"setProcessing",
       [](RunningProcessor& r) {
         r.audio()->setProcessing(false);
         r.audio()->setProcessing(true);
       }},
      {"setActive",
       [](RunningProcessor& r) {
         r.audio()->setProcessing(false);
         r.component()->setActive(false);
         r.component()->setActive(true);
         r.audio()->setProcessing(true);
       }},
      {"setActive alone",
       [](RunningProcessor& r) {
         r.component()->setActive(false);
         r.component()->setActive(true);
       }},
  };
  for (const Restart& restart : restarts) {
    SCOPED_TRACE(restart.what);
    restart.apply(p);
    EXPECT_EQ(p.run(in, 512), first);
  }
}

TEST_F(PluginHostTest, HandlesEmptyBlocksMissingBuffersAndSilence) {
  for (const Format& format : kFormats) {
    SCOPED_TRACE(format.name);
    RunningProcessor p(factory(), format.sampleRate, format.sampleSize,
                       quorvelState(5.0, 100.0, 0.0));
    ASSERT_TRUE(p.ready());
    // A block with no samples and no buffers, only a parameter change.
    ParameterChanges changes;
    changes.set(1, 0.0);
    vst3::ProcessData empty{};
    empty.symbolicSampleSize = format.sampleSize;
    empty.inputParameterChanges = &changes;
    EXPECT_EQ(p.audio()->process(empty), vst3::kResultOk);
    // Samples but no buses.
    empty.numSamples = 64;
    EXPECT_EQ(p.audio()->process(empty), vst3::kResultOk);
    // Buses without channel buffers.
    vst3::AudioBusBuffers inBus{}, outBus{};
    inBus.numChannels = outBus.numChannels = 2;
    empty.numInputs = empty.numOutputs = 1;
    empty.inputs = &inBus;
    empty.outputs = &outBus;
    EXPECT_EQ(p.audio()->process(empty), vst3::kResultOk);
    // Input channels flagged silent come out as silence, flagged.
    struct Case {
      std::uint64_t silence;
      bool leftSilent, rightSilent;
    };
    const Case cases[] = {{3, true, true}, {1, true, false}, {2, false, true}};
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << "silence flags " << c.silence);
      std::uint64_t outSilence = 0;
      const Stereo in = testSignal(format.sampleRate, 100);
      const Stereo out = p.block(in, nullptr, c.silence, &outSilence);
      EXPECT_EQ(outSilence, c.silence);
      EXPECT_EQ(out[0] == Channel(100, 0.0), c.leftSilent);
      EXPECT_EQ(out[1] == Channel(100, 0.0), c.rightSilent);
    }
  }
}

TEST_F(PluginHostTest, StaysOnTheExactCurveForTenMinutes) {
  // 3 Hz at 48 kHz: the exact phase of sample n is (3n mod 48000) / 48000.
  constexpr std::int64_t kSamples = 10 * 60 * 48000;
  constexpr int kBlock = 480;
  for (int size : {vst3::kSample32, vst3::kSample64}) {
    SCOPED_TRACE(size == vst3::kSample32 ? "32-bit" : "64-bit");
    RunningProcessor p(factory(), kRate, size, quorvelState(3.0, 100.0, 0.0));
    ASSERT_TRUE(p.ready());
    const Stereo in = ones(kBlock);
    double worst = 0;
    std::int64_t worstAt = 0;
    // The phase error at the end, from the last second: least squares on
    // gain = (1 + cos(2 pi (phase + error))) / 2.
    double along = 0, across = 0;
    for (std::int64_t start = 0; start < kSamples; start += kBlock) {
      const Channel gain = p.block(in)[0];
      for (int k = 0; k < kBlock; ++k) {
        const std::int64_t n = start + k;
        const double phase = static_cast<double>(3 * n % 48000) / 48000;
        const double exact = gainAt(phase, 1.0);
        const double error = std::fabs(gain[k] - exact);
        if (error > worst) {
          worst = error;
          worstAt = n;
        }
        if (n >= kSamples - 48000) {
          const double slope = -kPi * std::sin(2 * kPi * phase);
          along += (gain[k] - exact) * slope;
          across += slope * slope;
        }
      }
    }
    EXPECT_LT(worst, 1e-6) << "at sample " << worstAt;
    if (size == vst3::kSample64) {
      const double drift = std::fabs(along / across) / 600;  // cycles a second
      EXPECT_LT(drift, 1e-9);
    }
  }
}

TEST_F(PluginHostTest, SixtyFourBitSamplesKeepTheirPrecision) {
  // Values a float cannot hold: they differ from their nearest float by far
  // more than 1e-12.
  Stereo in;
  for (int n = 0; n < 9000; ++n) {
    in[0].push_back(0.1 + 1e-9 * n);
    in[1].push_back(-0.3 - 1e-10 * n);
  }
  // At a steady rate, and while Rate moves from 3 to 9 Hz along a line over
  // the first 6,000 samples (the gains then come one by one).
  struct Case {
    const char* what;
    std::vector<RunningProcessor::Change> changes;
    double (*rateAt)(int n);
  };
  const Case cases[] = {
      {"steady", {}, [](int) { return 3.0; }},
      {"Rate moving",
       {{0, kRate_, rateNormalized(3.0)}, {6000, kRate_, rateNormalized(9.0)}},
       [](int n) { return n < 6000 ? 3.0 + 6.0 * n / 6000 : 9.0; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RunningProcessor p(factory(), kRate, vst3::kSample64,
                       quorvelState(3.0, 50.0, 0.0));
    ASSERT_TRUE(p.ready());
    const Stereo out = p.run(in, 9000, c.changes);
    long double phase = 0;
    for (int n = 0; n < 9000; ++n) {
      const double gain = gainAt(static_cast<double>(phase), 0.5);
      for (int ch = 0; ch < 2; ++ch) {
        ASSERT_NEAR(out[ch][n], in[ch][n] * gain, 1e-12)
            << "channel " << ch << " at " << n;
      }
      phase += c.rateAt(n) / kRate;
    }
  }
}

}  // namespace
