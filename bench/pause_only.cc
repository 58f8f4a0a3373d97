// The least any program with one line break can cost here: start, pause
// 20 ms, write the line break, exit. Linked like the setup utility.
#include <unistd.h>

#include "console/line_pause.h"

int main() {
  pauseBeforeLineBreak();
  return write(STDOUT_FILENO, "\n", 1) == 1 ? 0 : 1;
}
