#include "console/line_pause.h"

#include <cerrno>

void sleepFully(std::time_t seconds, long nanoseconds) {
  timespec remaining{seconds, nanoseconds};
  while (nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {
  }
}

void pauseBeforeLineBreak() {
  constexpr long kLineBreakPauseNanoseconds = 20'000'000;
  sleepFully(0, kLineBreakPauseNanoseconds);
}
