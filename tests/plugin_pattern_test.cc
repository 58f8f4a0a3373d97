// Symmetry and the Pattern's steps as a host moves them: each change taken
// at its sample and led over the ramp, never a click, and points of steps
// that do not play taken early without changing a sample.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "plugin_fixture.h"

namespace {

constexpr int kSquareShape = 2;
constexpr int kPatternShape = 6;

// A state at full depth, free-running at 3 Hz (a cycle of 16,000 samples,
// each step 1,000), with this shape, Symmetry and steps (plain percent).
std::string stateOf(int shape, double symmetry, std::vector<double> steps) {
  std::vector<double> values = {
      3.0, 100, 0, 0, 8, static_cast<double>(shape), 0, 0, 0, symmetry};
  values.insert(values.end(), steps.begin(), steps.end());
  return quorvelState(values, 0);
}

const std::vector<double> kOnOff = {100, 0, 100, 0, 100, 0, 100, 0,
                                    100, 0, 100, 0, 100, 0, 100, 0};

std::vector<double> with(std::vector<double> steps, int step, double level) {
  steps[step] = level;
  return steps;
}

double symmetryNormalized(double percent) { return (percent - 10) / 80; }

TEST_F(PluginHostTest, SymmetryAndStepsChangeAtTheirSampleAndAreLedThere) {
  // A point at sample 300 of a block of 4,000: the output is the old
  // setting's to the sample before it, and the new one's once the ramp is
  // over; between, it is led from one to the other.
  struct Case {
    const char* what;
    std::string before;  // the state played
    std::string after;   // the state the point leads to
    vst3::ParamID id;
    double normalized;
  };
  const Case cases[] = {
      {"Step 1 from full to off, while it plays",
       stateOf(kPatternShape, 50, kOnOff),
       stateOf(kPatternShape, 50, with(kOnOff, 0, 0)), kFirstStep, 0.0},
      {"Step 1 to 40 %", stateOf(kPatternShape, 50, kOnOff),
       stateOf(kPatternShape, 50, with(kOnOff, 0, 40)), kFirstStep, 0.4},
      {"Symmetry of Square from 50 to 25 %", stateOf(kSquareShape, 50, kOnOff),
       stateOf(kSquareShape, 25, kOnOff), kSymmetry, symmetryNormalized(25)},
      {"Symmetry of the Pattern from 50 to 75 %",
       stateOf(kPatternShape, 50, kOnOff), stateOf(kPatternShape, 75, kOnOff),
       kSymmetry, symmetryNormalized(75)},
  };
  constexpr int kAt = 300;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RunningProcessor p(factory(), kRate, vst3::kSample64, c.before);
    RunningProcessor old(factory(), kRate, vst3::kSample64, c.before);
    RunningProcessor now(factory(), kRate, vst3::kSample64, c.after);
    ASSERT_TRUE(p.ready() && old.ready() && now.ready());
    const Channel out = p.run(ones(4000), 4000, {{kAt, c.id, c.normalized}})[0];
    const Channel before = old.run(ones(4000), 4000)[0];
    const Channel after = now.run(ones(4000), 4000)[0];
    for (int n = 0; n < kAt; ++n) ASSERT_EQ(out[n], before[n]) << n;
    // The settings do sound different there.
    EXPECT_FALSE(std::equal(before.begin() + kAt + kRampSamples, before.end(),
                            after.begin() + kAt + kRampSamples));
    for (int n = kAt + kRampSamples; n < 4000; ++n) {
      ASSERT_NEAR(out[n], after[n], 1e-9) << n;
    }
    EXPECT_LE(largestStep(out),
              std::max(largestStep(before), largestStep(after)) +
                  1.0 / kRampSamples + 1e-9);
  }
}

TEST_F(PluginHostTest, StepsAndSymmetryMovedWhilePlayingNeverClick) {
  // Step 1, Step 2 and Symmetry jumping between their ends every 64
  // samples, at Smoothing 0 (the steepest edges): the gain never moves
  // faster than an edge of 1 ms plus the ramp's lead.
  for (int size : {vst3::kSample32, vst3::kSample64}) {
    SCOPED_TRACE(size == vst3::kSample32 ? "32-bit" : "64-bit");
    RunningProcessor p(factory(), kRate, size,
                       stateOf(kPatternShape, 50, kOnOff));
    ASSERT_TRUE(p.ready());
    std::vector<RunningProcessor::Change> changes;
    for (int at = 0, k = 0; at < 32000; at += 64, ++k) {
      changes.push_back({at, kFirstStep, k % 2 ? 1.0 : 0.0});
      changes.push_back({at + 32, kFirstStep + 1, k % 2 ? 0.0 : 1.0});
      if (k % 3 == 0) {
        changes.push_back({at + 16, kSymmetry, k % 2 ? 0.0 : 1.0});
      }
    }
    const Stereo out = p.run(ones(32000), 512, changes);
    const double steepest = kPi / 2 / 48;
    for (int ch = 0; ch < 2; ++ch) {
      EXPECT_LE(largestStep(out[ch]), steepest + 2.0 / kRampSamples + 1e-6)
          << "channel " << ch;
    }
  }
}

TEST_F(PluginHostTest,
       PointsOfStepsThatDoNotPlayAreTakenWithoutChangingASample) {
  // While Step 1 plays (the first 1,000 samples), Step 9's points every 64
  // samples sound exactly as their last value set at the block's start; and
  // Step 1's own, set where the block is cut, as its points at their
  // samples.
  RunningProcessor p(factory(), kRate, vst3::kSample64,
                     stateOf(kPatternShape, 50, kOnOff));
  RunningProcessor once(factory(), kRate, vst3::kSample64,
                        stateOf(kPatternShape, 50, kOnOff));
  ASSERT_TRUE(p.ready() && once.ready());
  std::vector<RunningProcessor::Change> changes;
  for (int at = 0; at < 512; at += 64) {
    changes.push_back({at, kFirstStep + 8, at / 512.0});
  }
  const Channel out = p.run(ones(16000), 512, changes)[0];
  const Channel reference =
      once.run(ones(16000), 512, {{0, kFirstStep + 8, 448 / 512.0}})[0];
  for (int n = 0; n < 16000; ++n) ASSERT_EQ(out[n], reference[n]) << n;
}

}  // namespace
