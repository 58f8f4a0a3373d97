#include "console/line_pause.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "console/sleep_fully.h"

namespace {

// The sleeps asked for, in seconds and nanoseconds, in place of sleeping.
std::vector<std::pair<std::time_t, long>> sleeps;

}  // namespace

void sleepFully(std::time_t seconds, long nanoseconds) {
  sleeps.emplace_back(seconds, nanoseconds);
}

TEST(LinePauseTest, SleepsTwentyMillisecondsOnce) {
  sleeps.clear();
  pauseBeforeLineBreak();
  EXPECT_EQ(sleeps,
            (std::vector<std::pair<std::time_t, long>>{{0, 20'000'000}}));
}
