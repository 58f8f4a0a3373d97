#include "plugin/engine/follower.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "plugin/engine/lane.h"

namespace quorvel {
namespace {

const double kNan = std::numeric_limits<double>::quiet_NaN();

struct Point {
  int offset;
  double normalized;
};

// Points from a list, as a host's queue gives them.
class ListedPoints : public PointSource {
 public:
  explicit ListedPoints(std::vector<Point> points)
      : points_(std::move(points)) {}

  int pointCount() override { return static_cast<int>(points_.size()); }
  bool point(int index, int& offset, double& normalized) override {
    offset = points_[index].offset;
    normalized = points_[index].normalized;
    return true;
  }

 private:
  std::vector<Point> points_;
};

// A block of the host's: its length and one value's points in it.
struct Block {
  int samples;
  std::vector<Point> points;
};

// The values `follower` gives over `block`, taken `chunk` samples at a time
// (the last take may be shorter), in the precision of `Value` and times
// `scale`.
template <typename Value>
std::vector<double> follow(Follower& follower, const Block& block, int chunk,
                           double scale = 1.0) {
  ListedPoints source(block.points);
  Lane lane;
  lane.start(&source, block.samples);
  follower.startBlock(lane);
  std::vector<Value> values(block.samples);
  for (int at = 0; at < block.samples; at += chunk) {
    const int count = std::min(chunk, block.samples - at);
    if (follower.take(at, count, values.data() + at, scale)) {
      std::fill_n(values.begin() + at, count,
                  static_cast<Value>(scale * follower.value()));
    }
  }
  return std::vector<double>(values.begin(), values.end());
}

// The host's path through `blocks`, from `start`: for a range without steps,
// straight lines from the value before each block to its first point and
// between points, a step at a point on the block's first sample, and the
// last point's value after it; for a switch, a step at each point.
std::vector<double> pathOf(const Range& range, double start,
                           const std::vector<Block>& blocks) {
  std::vector<double> path;
  double value = start;
  for (const Block& block : blocks) {
    int from = 0;
    for (const Point& p : block.points) {
      const double to = range.valueOf(p.normalized);
      for (int n = from; n < p.offset; ++n) {
        path.push_back(range.steps > 0 ? value
                                       : value + (to - value) * (n - from) /
                                                     (p.offset - from));
      }
      value = to;
      from = p.offset;
    }
    path.insert(path.end(), block.samples - from, value);
  }
  return path;
}

// Where a value starting at `start` goes, led by `path` and moving no more
// than `slew` a sample: onto the path wherever it is within reach, and
// otherwise by `slew` towards it.
std::vector<double> slewed(const std::vector<double>& path, double start,
                           double slew) {
  std::vector<double> values;
  double value = start;
  for (double target : path) {
    const double gap = target - value;
    value = std::fabs(gap) <= slew * (1 + 1e-9) ? target
            : gap > 0                           ? value + slew
                                                : value - slew;
    values.push_back(value);
  }
  return values;
}

struct FollowCase {
  const char* what;
  Range range;
  double slew;
  double start;
  std::vector<Block> blocks;
  // The path never moves faster than the slew: the values are the path.
  bool gentle;
};

std::vector<FollowCase> followCases() {
  const Range unit{0.0, 1.0, 0};
  const Range hertz{0.1, 20.0, 0};
  const Range onOff{0.0, 1.0, 1};
  const Range division{0.0, 13.0, 13};
  const double ramp = 1.0 / 441;
  auto hz = [](double value) { return (value - 0.1) / 19.9; };
  return {
      {"gentle lines between points, over blocks",
       unit,
       ramp,
       0.2,
       {{512, {{150, 0.5}, {300, 0.4}, {400, 0.4}}},
        {512, {{256, 0.9}}},
        {512, {}},
        {300, {{0, 0.9001}, {299, 0.5}}},
        // Two points on one sample, a step within the slew between them.
        {64, {{10, 0.5}, {10, 0.499}, {30, 0.47}}}},
       true},
      {"gentle lines in hertz",
       hertz,
       19.9 * ramp,
       4.0,
       {{1000, {{500, hz(9.0)}}}, {1000, {{999, hz(0.1)}}}, {100, {}}},
       true},
      {"a jump up at the block's start",
       unit,
       ramp,
       0.0,
       {{512, {{0, 1.0}}}, {512, {}}},
       false},
      {"a steep line down, over the block's end",
       unit,
       ramp,
       1.0,
       {{512, {{300, 0.0}}}, {512, {}}},
       false},
      {"a steep line chased, then followed",
       unit,
       ramp,
       0.0,
       {{1024, {{10, 1.0}, {600, 0.8}}}},
       false},
      {"a path turning back",
       unit,
       ramp,
       0.0,
       {{1024, {{0, 1.0}, {100, 0.0}}}, {256, {{200, 0.3}}}},
       false},
      {"a jump in hertz",
       hertz,
       19.9 * ramp,
       20.0,
       {{600, {{1, hz(0.1)}}}},
       false},
      {"a switch stepping at its points",
       onOff,
       ramp,
       0.0,
       {{1024, {{100, 0.7}, {900, 0.2}}}, {512, {{0, 0.5}}}},
       false},
      {"a switch of many steps, at once",
       division,
       13.0,
       5.0,
       {{256, {{64, 0.0}, {128, 1.0}, {192, 0.5}}}, {256, {{255, 0.1}}}},
       true},
  };
}

TEST(FollowerTest, FollowsThePathOrMovesTowardsItAtTheSlew) {
  for (const FollowCase& c : followCases()) {
    const std::vector<double> path = pathOf(c.range, c.start, c.blocks);
    const std::vector<double> expected =
        c.gentle ? path : slewed(path, c.start, c.slew);
    for (int chunk : {4096, 1, 7, 100, 441}) {
      for (bool wide : {true, false}) {
        SCOPED_TRACE(testing::Message()
                     << c.what << ", taken " << chunk << " at a time, "
                     << (wide ? "double" : "float"));
        Follower follower(c.range);
        follower.setSlew(c.slew);
        follower.snap(c.start);
        std::vector<double> values;
        for (const Block& block : c.blocks) {
          const std::vector<double> part =
              wide ? follow<double>(follower, block, chunk)
                   : follow<float>(follower, block, chunk);
          values.insert(values.end(), part.begin(), part.end());
          EXPECT_NEAR(follower.value(), expected[values.size() - 1], 1e-9);
        }
        ASSERT_EQ(values.size(), expected.size());
        for (size_t n = 0; n < values.size(); ++n) {
          const double tolerance =
              wide ? 1e-9 : 1e-6 * (1 + std::fabs(c.range.max));
          ASSERT_NEAR(values[n], expected[n], tolerance) << "at " << n;
        }
      }
    }
  }
}

TEST(FollowerTest, AJumpTakesTheWholeRangeInTheRamp) {
  // Depth from 0 to 1 at once, and Bypass switched on, with the slew of a
  // ramp of 441 samples: the values climb a slew a sample and arrive on the
  // ramp's last sample.
  constexpr int kRamp = 441;
  struct Case {
    const char* what;
    Range range;
    double normalized;
  };
  const Case cases[] = {{"depth", {0.0, 1.0, 0}, 1.0},
                        {"bypass", {0.0, 1.0, 1}, 0.9}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Follower follower(c.range);
    follower.setSlew(1.0 / kRamp);
    follower.snap(0.0);
    const std::vector<double> values =
        follow<double>(follower, {1024, {{0, c.normalized}}}, 64);
    for (int n = 0; n < kRamp - 1; ++n) {
      ASSERT_NEAR(values[n], (n + 1.0) / kRamp, 1e-12) << n;
    }
    for (int n = kRamp - 1; n < 1024; ++n) ASSERT_EQ(values[n], 1.0) << n;
  }
}

TEST(FollowerTest, TakesASteadyValueWithoutWritingIt) {
  Follower follower({0.0, 1.0, 0});
  follower.setSlew(0.01);
  follower.snap(0.3);
  ListedPoints source({{40, 0.3}});
  Lane lane;
  lane.start(&source, 64);
  follower.startBlock(lane);
  std::vector<double> out(64, -1.0);
  // The path runs on to a point ahead: written, though it stays put.
  EXPECT_FALSE(follower.take(0, 32, out.data()));
  EXPECT_EQ(out[0], 0.3);
  std::fill(out.begin(), out.end(), -1.0);
  // The point is on the same value; once it is taken, all is steady.
  EXPECT_FALSE(follower.take(32, 16, out.data() + 32));
  EXPECT_TRUE(follower.take(48, 16, out.data() + 48));
  EXPECT_EQ(out[63], -1.0);
  EXPECT_EQ(follower.value(), 0.3);
}

TEST(FollowerTest, ScalesTheValuesItWrites) {
  for (bool wide : {true, false}) {
    SCOPED_TRACE(wide ? "double" : "float");
    Follower follower({0.0, 1.0, 0});
    follower.setSlew(0.01);
    follower.snap(0.0);
    // A gentle line, then a jump chased at the slew.
    const Block block{300, {{100, 0.5}, {120, 1.0}}};
    const std::vector<double> values =
        wide ? follow<double>(follower, block, 64, 0.5)
             : follow<float>(follower, block, 64, 0.5);
    const std::vector<double> path = pathOf({0.0, 1.0, 0}, 0.0, {block});
    const std::vector<double> expected = slewed(path, 0.0, 0.01);
    for (size_t n = 0; n < values.size(); ++n) {
      ASSERT_NEAR(values[n], 0.5 * expected[n], wide ? 1e-12 : 1e-6) << n;
    }
    EXPECT_NEAR(follower.value(), 1.0, 1e-12);
  }
}

TEST(FollowerTest, TakeRestEndsThePathAtTheLastPoint) {
  const Range unit{0.0, 1.0, 0};
  const Block block{512, {{100, 0.5}, {300, 0.6}, {400, kNan}, {450, 0.8}}};
  struct Case {
    const char* what;
    int taken;     // samples taken before the rest
    double value;  // the value at the last of them
  };
  const Case cases[] = {{"none", 0, 0.2},
                        {"up to the first point", 100, 0.2 + 0.3 * 0.99},
                        {"past it", 200, 0.5 + 0.1 * 99 / 200}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Follower follower(unit);
    follower.setSlew(0.01);
    follower.snap(0.2);
    ListedPoints source(block.points);
    Lane lane;
    lane.start(&source, block.samples);
    follower.startBlock(lane);
    std::vector<double> out(block.samples);
    if (c.taken > 0) follower.take(0, c.taken, out.data());
    follower.takeRest();
    EXPECT_FALSE(lane.pending());
    EXPECT_EQ(follower.target(), 0.8);
    // Only the path moved: the value goes to it from where it was, at the
    // slew, in the next block.
    EXPECT_NEAR(follower.value(), c.value, 1e-12);
    const double from = follower.value();
    const std::vector<double> next = follow<double>(follower, {128, {}}, 128);
    const std::vector<double> expected =
        slewed(std::vector<double>(128, 0.8), from, 0.01);
    for (size_t n = 0; n < next.size(); ++n) {
      ASSERT_NEAR(next[n], expected[n], 1e-9) << n;
    }
  }
}

TEST(FollowerTest, TakeRestOnABlockOfNoSamples) {
  Follower follower({0.0, 1.0, 1});
  follower.setSlew(0.5);
  follower.snap(0.0);
  ListedPoints source({{3, 0.9}, {7, 0.2}, {9, 0.6}});
  Lane lane;
  lane.start(&source, 0);
  follower.startBlock(lane);
  follower.takeRest();
  EXPECT_EQ(follower.target(), 1.0);
  EXPECT_EQ(follower.value(), 0.0);
}

TEST(RangeTest, ValueOfContinuousAndSteppedRanges) {
  struct Case {
    const char* what;
    Range range;
    double normalized;
    double value;
  };
  const Case cases[] = {
      {"unit, 0", {0.0, 1.0, 0}, 0.0, 0.0},
      {"unit, a quarter", {0.0, 1.0, 0}, 0.25, 0.25},
      {"unit, 1", {0.0, 1.0, 0}, 1.0, 1.0},
      {"unit, below", {0.0, 1.0, 0}, -0.5, 0.0},
      {"unit, above", {0.0, 1.0, 0}, 2.0, 1.0},
      {"unit, not a number", {0.0, 1.0, 0}, kNan, 0.0},
      {"hertz, 0", {0.1, 20.0, 0}, 0.0, 0.1},
      {"hertz, half", {0.1, 20.0, 0}, 0.5, 10.05},
      {"hertz, 1", {0.1, 20.0, 0}, 1.0, 20.0},
      {"hertz, not a number", {0.1, 20.0, 0}, kNan, 0.1},
      {"off/on, 0", {0.0, 1.0, 1}, 0.0, 0.0},
      {"off/on, just under half", {0.0, 1.0, 1}, 0.499, 0.0},
      {"off/on, half", {0.0, 1.0, 1}, 0.5, 1.0},
      {"off/on, 1", {0.0, 1.0, 1}, 1.0, 1.0},
      {"off/on, above", {0.0, 1.0, 1}, 7.0, 1.0},
      {"off/on, not a number", {0.0, 1.0, 1}, kNan, 0.0},
      {"14 entries, 0", {0.0, 13.0, 13}, 0.0, 0.0},
      {"14 entries, second share", {0.0, 13.0, 13}, 0.08, 1.0},
      {"14 entries, half", {0.0, 13.0, 13}, 0.5, 7.0},
      {"14 entries, under the last share", {0.0, 13.0, 13}, 0.92, 12.0},
      {"14 entries, the last share", {0.0, 13.0, 13}, 0.93, 13.0},
      {"14 entries, 1", {0.0, 13.0, 13}, 1.0, 13.0},
      {"five from -1 to 1, 0.3", {-1.0, 1.0, 4}, 0.3, -0.5},
      {"five from -1 to 1, 0.99", {-1.0, 1.0, 4}, 0.99, 1.0},
      {"five from -1 to 1, below", {-1.0, 1.0, 4}, -3.0, -1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_NEAR(c.range.valueOf(c.normalized), c.value, 1e-12);
  }
}

}  // namespace
}  // namespace quorvel
