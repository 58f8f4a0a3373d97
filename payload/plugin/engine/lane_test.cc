/*
 * Drives a Lane with lists of points standing in for a host's queue, and checks what it hands out.
 * One test compares the points taken with the mended list expected, another covers blocks that
 * give no points, and the last covers taking at the wrong sample and starting again. The lane
 * keeps only a pointer to its source, so each source here is declared before the lane and outlives
 * its use.
 */
#include "plugin/engine/lane.h"

#include <gtest/gtest.h>

#include <limits>
#include <utility>
#include <vector>

namespace quorvel {
namespace {

const double kNan = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// A point as a host hands it in; `readable` false when it cannot be read.
struct Point {
  int offset;
  double normalized;
  // Defaults to true, so a case lists only an offset and a value unless the read is to fail.
  bool readable = true;
};

// Points from a list, as a host's queue gives them.
class ListedPoints : public PointSource {
 public:
  explicit ListedPoints(std::vector<Point> points)
      : points_(std::move(points)) {}

  int pointCount() override { return static_cast<int>(points_.size()); }
  bool point(int index, int& offset, double& normalized) override {
    // The index is not checked: the lane must ask only for points below pointCount().
    const Point& p = points_[index];
    offset = p.offset;
    normalized = p.normalized;
    // The offset and value are filled in even when this is false, so a lane that ignored the
    // result would take the point and fail the test.
    return p.readable;
  }

 private:
  std::vector<Point> points_;
};

// Every point of a lane, taken in order as a follower takes them.
std::vector<std::pair<int, double>> takeAll(Lane& lane) {
  std::vector<std::pair<int, double>> taken;
  // Goes by pending(), not nextOffset(): in a block of no samples a point waits at 0, which is
  // also what nextOffset() gives when none is left.
  while (lane.pending()) {
    const int at = lane.nextOffset();
    double normalized = 0.0;
    if (!lane.take(at, normalized)) {
      ADD_FAILURE() << "the next point, at " << at << ", was not taken there";
      // A point refused stays pending, so without this the loop would not end.
      break;
    }
    taken.emplace_back(at, normalized);
  }
  return taken;
}

TEST(LaneTest, MendsOrPassesOverPointsThatCannotBeUsed) {
  struct Case {
    const char* what;
    int samples;
    std::vector<Point> points;
    std::vector<std::pair<int, double>> taken;
  };
  // A clamped point holds back those after it, but one passed over does not: after an unusable
  // point at 90, the one at 60 keeps its place.
  const Case cases[] = {
      {"in order",
       100,
       {{0, 0.25}, {10, 0.5}, {99, 1.0}},
       {{0, 0.25}, {10, 0.5}, {99, 1.0}}},
      {"not a number passed over",
       100,
       {{5, kNan}, {10, 0.5}, {20, kNan}},
       {{10, 0.5}}},
      {"unreadable passed over",
       100,
       {{5, 0.1, false}, {10, 0.5}},
       {{10, 0.5}}},
      {"values clamped",
       100,
       {{1, -0.5}, {2, 1.5}, {3, -kInf}, {4, kInf}},
       {{1, 0.0}, {2, 1.0}, {3, 0.0}, {4, 1.0}}},
      {"offsets clamped into the block",
       100,
       {{-7, 0.1}, {100, 0.2}},
       {{0, 0.1}, {99, 0.2}}},
      {"far offsets",
       64,
       {{std::numeric_limits<int>::min(), 0.1},
        {std::numeric_limits<int>::max(), 0.2}},
       {{0, 0.1}, {63, 0.2}}},
      {"never before the previous point",
       100,
       {{50, 0.1}, {20, 0.2}, {60, 0.3}, {-1, 0.4}},
       {{50, 0.1}, {50, 0.2}, {60, 0.3}, {60, 0.4}}},
      {"before a point clamped to the end",
       100,
       {{150, 0.1}, {50, 0.2}},
       {{99, 0.1}, {99, 0.2}}},
      {"a point passed over sets no place",
       100,
       {{40, 0.1}, {90, kNan}, {60, 0.2}, {80, 0.3, false}, {70, 0.4}},
       {{40, 0.1}, {60, 0.2}, {70, 0.4}}},
      {"several on one sample",
       100,
       {{30, 0.1}, {30, 0.2}, {30, 0.3}},
       {{30, 0.1}, {30, 0.2}, {30, 0.3}}},
      {"a block of no samples", 0, {{5, 0.1}, {-5, 0.2}}, {{0, 0.1}, {0, 0.2}}},
      {"only unusable points", 100, {{5, kNan}, {6, 0.5, false}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ListedPoints source(c.points);
    Lane lane;
    lane.start(&source, c.samples);
    EXPECT_FALSE(lane.touched());
    EXPECT_EQ(takeAll(lane), c.taken);
    // Points passed over do not count as touched, so the case with only unusable ones stays false.
    EXPECT_EQ(lane.touched(), !c.taken.empty());
    EXPECT_EQ(lane.nextOffset(), c.samples);
  }
}

TEST(LaneTest, NoPointsLeaveTheNextOffsetAtTheBlocksEnd) {
  ListedPoints none({});
  // Has a point, unlike `none`, so start() must read and discard it before it finds nothing
  // pending.
  ListedPoints unusable({{3, kNan}});
  struct Case {
    const char* what;
    PointSource* source;
  };
  const Case cases[] = {
      {"no source", nullptr}, {"no points", &none}, {"no usable", &unusable}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Lane lane;
    lane.start(c.source, 256);
    EXPECT_EQ(lane.nextOffset(), 256);
    EXPECT_FALSE(lane.pending());
    int offset = -1;
    double normalized = -1.0;
    EXPECT_FALSE(lane.peek(offset, normalized));
    // 256 equals nextOffset() here, yet nothing may be taken, since that value only marks the
    // block's end.
    for (int at : {0, 3, 255, 256}) {
      EXPECT_FALSE(lane.take(at, normalized)) << at;
    }
    EXPECT_FALSE(lane.touched());
  }
}

TEST(LaneTest, TakesAPointOnlyAtItsSample) {
  ListedPoints source({{10, 0.25}, {20, 0.75}});
  Lane lane;
  lane.start(&source, 32);
  int offset = 0;
  double normalized = 0.0;
  ASSERT_TRUE(lane.peek(offset, normalized));
  EXPECT_EQ(offset, 10);
  EXPECT_EQ(normalized, 0.25);
  // Not before its sample, nor after it.
  EXPECT_FALSE(lane.take(9, normalized));
  EXPECT_FALSE(lane.take(11, normalized));
  // A refused take leaves the lane as it was, so the point can still be taken at 10 below.
  EXPECT_FALSE(lane.touched());
  ASSERT_TRUE(lane.take(10, normalized));
  EXPECT_EQ(normalized, 0.25);
  EXPECT_TRUE(lane.touched());
  EXPECT_EQ(lane.nextOffset(), 20);
  // The first point is used up and the next waits at 20, so the same sample gives nothing more.
  EXPECT_FALSE(lane.take(10, normalized));

  // A new block starts afresh, from the source's first point.
  lane.start(&source, 32);
  EXPECT_FALSE(lane.touched());
  EXPECT_EQ(lane.nextOffset(), 10);
  // A shorter block: the second point clamped to its last sample.
  lane.start(&source, 16);
  // The last sample of 16 is 15, so the point at 20 moves there while the one at 10 stays.
  const std::vector<std::pair<int, double>> shorter = {{10, 0.25}, {15, 0.75}};
  EXPECT_EQ(takeAll(lane), shorter);
}

}  // namespace
}  // namespace quorvel
