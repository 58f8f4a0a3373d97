// The line-break pause of a test build of the program: instead of sleeping
// it writes a marker straight to standard output, so a test reading the
// terminal sees exactly what had reached it when each pause began.
#include "marking_pause.h"

#include <unistd.h>

#include "console/line_pause.h"

void pauseBeforeLineBreak() {
  (void)!write(STDOUT_FILENO, kPauseMarker.data(), kPauseMarker.size());
}
