#ifndef QUORVEL_CONSOLE_SLOW_BUF_H_
#define QUORVEL_CONSOLE_SLOW_BUF_H_

#include <streambuf>

// An output-only stream buffer that writes each character on its own to the
// C standard output stream, flushed at once, pausing before every line break.
class SlowBuf : public std::streambuf {
 public:
  SlowBuf() = default;
  SlowBuf(const SlowBuf&) = delete;
  SlowBuf& operator=(const SlowBuf&) = delete;
  ~SlowBuf() override = default;

 protected:
  std::streamsize xsputn(const char* s, std::streamsize n) override;
  int_type overflow(int_type c) override;
};

// Keeps a SlowBuf under std::cout for as long as it lives, then puts the
// stream's previous buffer back.
class SlowCout {
 public:
  SlowCout();
  SlowCout(const SlowCout&) = delete;
  SlowCout& operator=(const SlowCout&) = delete;
  ~SlowCout();

 private:
  SlowBuf buf;
  std::streambuf* previous;  // not owned
};

#endif  // QUORVEL_CONSOLE_SLOW_BUF_H_
