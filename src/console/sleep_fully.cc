/*
 * Loops on nanosleep(), which writes the unslept time back into `remaining`; errors other than
 * EINTR end the loop.
 */
#include "console/sleep_fully.h"

#include <cerrno>

void sleepFully(std::time_t seconds, long nanoseconds) {
  timespec remaining{seconds, nanoseconds};
  while (nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {
  }
}
