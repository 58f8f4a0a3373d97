// Automation as a host sends it: every point followed at its sample,
// switches at theirs, jumps smoothed over 10 ms, and queues no host should
// send mended as they are read.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "plugin_fixture.h"

namespace {

TEST_F(PluginHostTest, BadQueuesNeverReachOutsideTheBlockOrStopTheSound) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // A queue for Depth handed in with each block of 256 samples, and the
  // well-formed queue it must sound like: values that are not numbers left
  // out, values out of range at the nearest end, offsets outside the block
  // at its nearest sample, and an offset before the point before it at that
  // point's.
  struct Case {
    const char* what;
    std::vector<ValueQueue::Point> points;
    std::vector<ValueQueue::Point> mended;
  };
  const Case cases[] = {
      {"out of order",
       {{200, 0.2}, {10, 0.9}, {100, 0.4}},
       {{200, 0.2}, {200, 0.9}, {200, 0.4}}},
      {"before the block", {{-5, 0.2}, {-1000000, 0.3}}, {{0, 0.2}, {0, 0.3}}},
      {"after the block",
       {{256, 0.2}, {1 << 30, 0.9}},
       {{255, 0.2}, {255, 0.9}}},
      {"not numbers", {{10, nan}, {20, nan}}, {}},
      {"numbers out of range", {{10, -3.0}, {20, 1e9}}, {{10, 0.0}, {20, 1.0}}},
      {"everything at once",
       {{300, nan}, {-4, 0.8}, {255, -1}, {7, 0.5}},
       {{0, 0.8}, {255, 0.0}, {255, 0.5}}},
  };
  for (int size : {vst3::kSample32, vst3::kSample64}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message()
                   << c.what << (size == vst3::kSample32 ? ", 32" : ", 64"));
      RunningProcessor p(factory(), kRate, size, quorvelState(10, 50, 0));
      RunningProcessor mended(factory(), kRate, size, quorvelState(10, 50, 0));
      ASSERT_TRUE(p.ready() && mended.ready());
      Stereo out = p.run(testSignal(kRate, 2560), 256);
      mended.run(testSignal(kRate, 2560), 256);
      for (int block = 0; block < 20; ++block) {
        ParameterChanges changes, mendedChanges;
        changes.add(ValueQueue(kDepth, c.points));
        mendedChanges.add(ValueQueue(kDepth, c.mended));
        const Stereo part = p.block(testSignal(kRate, 256), &changes);
        EXPECT_EQ(part, mended.block(testSignal(kRate, 256), &mendedChanges))
            << "block " << block;
        EXPECT_EQ(notFinite(part), "") << "block " << block;
        for (int ch = 0; ch < 2; ++ch) {
          out[ch].insert(out[ch].end(), part[ch].begin(), part[ch].end());
        }
      }
      // Depth stays within 0 and 100 %: the constant channel never falls
      // silent, and never moves faster than the ramp allows.
      EXPECT_GE(*std::min_element(out[1].begin(), out[1].end()), -1e-6);
      EXPECT_GT(*std::max_element(out[1].end() - 5120, out[1].end()), 0.74);
      EXPECT_LT(largestStep(out[1]), 0.75 * (1.0 / kRampSamples + 0.001));
      // Good points after the bad ones still count.
      const Channel later = p.run(ones(9600), 480, {{0, kDepth, 0.0}})[0];
      EXPECT_EQ(later.back(), 1.0);
    }
  }
}

// The depth a host's queues say, sample by sample: within a block, a straight
// line from the value before the block (at its first sample) to the first
// point, between points, then held.
std::vector<double> depthAlongQueues(
    double before, const std::vector<RunningProcessor::Change>& points,
    int blockSize, int samples) {
  std::vector<double> depth(samples);
  for (int start = 0; start < samples; start += blockSize) {
    int fromAt = 0;
    double from = before;
    std::vector<std::pair<int, double>> inBlock;
    for (const auto& p : points) {
      if (p.at >= start && p.at < start + blockSize) {
        inBlock.push_back({p.at - start, p.normalized});
      }
    }
    size_t next = 0;
    for (int k = 0; k < blockSize && start + k < samples; ++k) {
      while (next < inBlock.size() && inBlock[next].first == k) {
        fromAt = k;
        from = inBlock[next++].second;
      }
      if (next < inBlock.size()) {
        const auto [toAt, to] = inBlock[next];
        depth[start + k] = from + (to - from) * (k - fromAt) / (toAt - fromAt);
      } else {
        depth[start + k] = from;
      }
    }
    before = depth[std::min(samples, start + blockSize) - 1];
    if (!inBlock.empty()) before = inBlock.back().second;
  }
  return depth;
}

// Points along a curve as a host hands them in blocks of `blockSize`:
// every 100 samples, and at the last sample of each block the value the
// straight lines between them have there, so that each block's curve starts
// where the last one ended.
std::vector<RunningProcessor::Change> everyHundredSamples(int blockSize,
                                                          int samples) {
  std::vector<RunningProcessor::Change> points;
  auto curve = [](int at) { return 0.5 + 0.3 * std::sin(at / 3000.0); };
  for (int at = 37; at < samples; at += 100) {
    points.push_back({at, kDepth, curve(at)});
    const int blockEnd = (at / blockSize + 1) * blockSize - 1;
    if (blockEnd < at + 100 && blockEnd != at) {
      const double t = (blockEnd - at) / 100.0;
      points.push_back(
          {blockEnd, kDepth, curve(at) + t * (curve(at + 100) - curve(at))});
    }
  }
  return points;
}

TEST_F(PluginHostTest, EveryAutomationPointIsFollowedAtItsSample) {
  struct Case {
    const char* what;
    int blockSize;
    std::vector<RunningProcessor::Change> points;
  };
  const int samples = 20480;
  const Case cases[] = {
      {"a ramp from 20 to 80 % inside a block of 1024",
       1024,
       {{2048 + 100, kDepth, 0.2}, {2048 + 900, kDepth, 0.8}}},
      {"a point every 100 samples, blocks of 256", 256,
       everyHundredSamples(256, samples)},
      {"a point every 100 samples, blocks of 1000", 1000,
       everyHundredSamples(1000, samples)},
  };
  for (int size : {vst3::kSample32, vst3::kSample64}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message()
                   << c.what << (size == vst3::kSample32 ? ", 32" : ", 64"));
      const double before = c.points.front().normalized;
      RunningProcessor p(factory(), kRate, size,
                         quorvelState(3.0, 100 * before, 0));
      ASSERT_TRUE(p.ready());
      const Stereo in = testSignal(kRate, samples);
      const Stereo out = p.run(in, c.blockSize, c.points);
      const std::vector<double> depth =
          depthAlongQueues(before, c.points, c.blockSize, samples);
      for (int n = 0; n < samples; ++n) {
        const double gain = gainAt(fraction(3.0 * n / kRate), depth[n]);
        ASSERT_NEAR(out[1][n], 0.75 * gain, 1e-6) << "sample " << n;
        ASSERT_NEAR(out[0][n], in[0][n] * gain, 1e-6) << "sample " << n;
      }
    }
  }
}

TEST_F(PluginHostTest, SwitchesChangeAtTheirSample) {
  // Bypass on at sample 1300 of a block of 2048: untouched up to there, then
  // a 10 ms fade to the dry signal, reached exactly.
  RunningProcessor p(factory(), kRate, vst3::kSample64,
                     quorvelState(3, 100, 0));
  RunningProcessor plain(factory(), kRate, vst3::kSample64,
                         quorvelState(3, 100, 0));
  ASSERT_TRUE(p.ready() && plain.ready());
  const Stereo in = testSignal(kRate, 4096);
  const Channel out = p.run(in, 2048, {{1300, kBypass, 1.0}})[1];
  const Channel reference = plain.run(in, 2048)[1];
  for (int n = 0; n < 4096; ++n) {
    if (n < 1300) {
      ASSERT_NEAR(out[n], reference[n], 1e-12) << n;
    } else if (n < 1300 + kRampSamples - 1) {
      ASSERT_NE(out[n], 0.75) << n;
    } else {
      ASSERT_EQ(out[n], 0.75) << n;
    }
  }
}

TEST_F(PluginHostTest, AJumpIsSmoothedOverTenMilliseconds) {
  // Depth from 0 to 100 % at once: a straight line over the ramp's samples.
  RunningProcessor p(factory(), kRate, vst3::kSample64, quorvelState(2, 0, 0));
  ASSERT_TRUE(p.ready());
  p.run(ones(1000), 500);
  const Channel gain = p.run(ones(2000), 500, {{0, kDepth, 1.0}})[0];
  for (int n = 0; n < 2000; ++n) {
    const double depth = std::min(1.0, (n + 1.0) / kRampSamples);
    ASSERT_NEAR(gain[n], gainAt(fraction(2.0 * (1000 + n) / kRate), depth),
                1e-12)
        << n;
  }
}

}  // namespace
