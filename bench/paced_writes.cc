// The least the paced dialogue can cost here: the system calls the setup
// utility makes up to its prompt and nothing else. It checks that standard
// input, output and error are terminals, then writes its first argument one
// byte at a time, flushing each, with the 20 ms pause before every line
// break. Linked like the setup utility.
#include <unistd.h>

#include <cstdio>

#include "console/line_pause.h"

int main(int argc, char** argv) {
  if (argc < 2 || !isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO) ||
      !isatty(STDERR_FILENO)) {
    return 1;
  }
  for (const char* c = argv[1]; *c != '\0'; ++c) {
    if (*c == '\n') pauseBeforeLineBreak();
    std::putchar(*c);
    std::fflush(stdout);
  }
  return 0;
}
