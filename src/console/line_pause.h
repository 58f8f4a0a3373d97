#ifndef QUORVEL_CONSOLE_LINE_PAUSE_H_
#define QUORVEL_CONSOLE_LINE_PAUSE_H_

#include <ctime>

// Sleeps for `seconds` and `nanoseconds`, resuming with the time that is left
// whenever a signal interrupts the sleep, so the whole pause always elapses.
void sleepFully(std::time_t seconds, long nanoseconds);

// The pause written before every line break: 20 milliseconds.
// Kept apart from SlowBuf so tests can link a recorder in its place.
void pauseBeforeLineBreak();

#endif  // QUORVEL_CONSOLE_LINE_PAUSE_H_
