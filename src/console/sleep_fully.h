#ifndef QUORVEL_CONSOLE_SLEEP_FULLY_H_
#define QUORVEL_CONSOLE_SLEEP_FULLY_H_

#include <ctime>

// Sleeps for `seconds` and `nanoseconds`, resuming with the time that is left
// whenever a signal interrupts the sleep, so the whole pause always elapses.
void sleepFully(std::time_t seconds, long nanoseconds);

#endif  // QUORVEL_CONSOLE_SLEEP_FULLY_H_
