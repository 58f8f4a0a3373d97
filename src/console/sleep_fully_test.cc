/*
 * Runs sleepFully() under a steady stream of signals and checks that the pause keeps its full
 * length.
 */
#include "console/sleep_fully.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/time.h>

#include <atomic>
#include <chrono>

namespace {

std::atomic<int> alarms{0};

void countAlarm(int) { ++alarms; }

// Delivers SIGALRM every millisecond, without SA_RESTART, while it lives.
class AlarmStorm {
 public:
  AlarmStorm() {
    struct sigaction action {};
    action.sa_handler = countAlarm;
    sigaction(SIGALRM, &action, &previous);
    // Interval first, then first expiry, both in microseconds: 1000 is one millisecond.
    itimerval every{{0, 1000}, {0, 1000}};
    setitimer(ITIMER_REAL, &every, nullptr);
  }
  AlarmStorm(const AlarmStorm&) = delete;
  AlarmStorm& operator=(const AlarmStorm&) = delete;
  ~AlarmStorm() {
    itimerval off{};
    setitimer(ITIMER_REAL, &off, nullptr);
    // Restored only after the timer is off, as SIGALRM's default action would end the test
    // program.
    sigaction(SIGALRM, &previous, nullptr);
  }

 private:
  struct sigaction previous;
};

}  // namespace

TEST(SleepFullyTest, SignalsDoNotCutThePauseShort) {
  using Clock = std::chrono::steady_clock;
  alarms = 0;
  AlarmStorm storm;
  const Clock::time_point start = Clock::now();
  sleepFully(0, 30'000'000);
  const auto slept = Clock::now() - start;
  // Without at least one delivered signal, the duration check would prove nothing about
  // interruptions.
  EXPECT_GT(alarms.load(), 0);
  EXPECT_GE(slept, std::chrono::milliseconds(30));
}
