/*
 * Paces std::cout: xsputn hands text to overflow one character at a time, and SlowCout swaps the
 * buffer in for its own lifetime.
 */
#include "console/slow_buf.h"

#include <cstdio>
#include <iostream>

#include "console/line_pause.h"

std::streamsize SlowBuf::xsputn(const char* s, std::streamsize n) {
  for (std::streamsize i = 0; i < n; ++i) {
    overflow(traits_type::to_int_type(s[i]));
  }
  return n;
}

SlowBuf::int_type SlowBuf::overflow(int_type c) {
  if (traits_type::eq_int_type(c, traits_type::eof())) return c;
  if (traits_type::to_char_type(c) == '\n') pauseBeforeLineBreak();
  std::putchar(traits_type::to_char_type(c));
  std::fflush(stdout);
  return c;
}

// buf is declared before previous, so it is constructed before its address is installed.
SlowCout::SlowCout() : previous(std::cout.rdbuf(&buf)) {}

SlowCout::~SlowCout() { std::cout.rdbuf(previous); }
