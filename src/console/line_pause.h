#ifndef QUORVEL_CONSOLE_LINE_PAUSE_H_
#define QUORVEL_CONSOLE_LINE_PAUSE_H_

// The pause written before every line break: 20 milliseconds, slept with
// sleepFully(). Kept apart from SlowBuf so tests can link a recorder in its
// place.
void pauseBeforeLineBreak();

#endif  // QUORVEL_CONSOLE_LINE_PAUSE_H_
