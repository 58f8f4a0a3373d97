// Compiled with the flags every source of the program gets, never linked: the
// build checks read from this object's undefined symbols that stack guards
// and checked string functions are on. The program's own code has no copy of
// a run-time length into a fixed buffer, so it would show only the first.
#include <cstddef>
#include <cstring>

void useProbeBuffer(char* buffer);

void copyIntoProbeBuffer(const char* text, std::size_t length) {
  char buffer[16];
  std::memcpy(buffer, text, length);
  useProbeBuffer(buffer);
}
