/*
 * Makes the pause a single sleepFully() call, which signals cannot shorten.
 */
#include "console/line_pause.h"

#include "console/sleep_fully.h"

void pauseBeforeLineBreak() {
  constexpr long kLineBreakPauseNanoseconds = 20'000'000;
  sleepFully(0, kLineBreakPauseNanoseconds);
}
