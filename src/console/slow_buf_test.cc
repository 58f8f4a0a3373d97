/*
 * Checks the pacing by watching how far file descriptor 1 has moved. CapturedStdout points the
 * descriptor at a scratch file, and the pauseBeforeLineBreak defined here records the file offset
 * in pauses, so a test can compare both the text and the place of each pause. The tests share
 * pauses, so each builds a CapturedStdout first, which clears it.
 */
#include "console/slow_buf.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "console/line_pause.h"

namespace {

// Where standard output stood, in bytes, at each pause.
std::vector<off_t> pauses;

// Sends file descriptor 1 to a scratch file while it lives.
class CapturedStdout {
 public:
  CapturedStdout() : file(std::tmpfile()), saved(dup(STDOUT_FILENO)) {
    // Text already buffered must leave before the switch, or it would land in the scratch file and
    // shift the offsets.
    std::fflush(stdout);
    dup2(fileno(file), STDOUT_FILENO);
    pauses.clear();
  }
  CapturedStdout(const CapturedStdout&) = delete;
  CapturedStdout& operator=(const CapturedStdout&) = delete;
  ~CapturedStdout() {
    std::fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
    std::fclose(file);
  }

  // Bytes that have reached the file so far, without flushing anything.
  off_t written() const { return lseek(STDOUT_FILENO, 0, SEEK_CUR); }

  std::string text() const {
    std::string contents(static_cast<size_t>(written()), '\0');
    // pread leaves the file offset alone, which written() and the recorded pauses depend on.
    const ssize_t n =
        pread(STDOUT_FILENO, contents.data(), contents.size(), 0);
    contents.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return contents;
  }

 private:
  std::FILE* file;
  int saved;
};

// Opens up the protected overrides.
class OpenSlowBuf : public SlowBuf {
 public:
  using SlowBuf::overflow;
  using SlowBuf::xsputn;
};

// Counts the characters that reach overflow and swallows them.
class CountingSlowBuf : public OpenSlowBuf {
 public:
  int_type overflow(int_type c) override {
    seen += traits_type::to_char_type(c);
    return c;
  }
  std::string seen;
};

}  // namespace

void pauseBeforeLineBreak() {
  pauses.push_back(lseek(STDOUT_FILENO, 0, SEEK_CUR));
}

TEST(SlowBufTest, PausesOnceBeforeEachLineBreak) {
  struct Case {
    std::string text;
    std::vector<off_t> pauses;
  };
  // Offsets count the bytes written before the break: in "x\ny\nz\n" the breaks are bytes 1, 3 and
  // 5, so a pause made after its newline would record 2, 4 and 6.
  const Case cases[] = {
      {"a\nb", {1}},    {"no line break", {}},
      {"\n\n", {0, 1}}, {"line\n", {4}},
      {"", {}},         {"x\ny\nz\n", {1, 3, 5}},
      {"\r\n", {1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.text));
    CapturedStdout out;
    OpenSlowBuf buf;
    EXPECT_EQ(buf.xsputn(c.text.data(), c.text.size()),
              static_cast<std::streamsize>(c.text.size()));
    EXPECT_EQ(out.text(), c.text);
    EXPECT_EQ(pauses, c.pauses);
  }
}

TEST(SlowBufTest, EachCharacterIsFlushedAtOnce) {
  CapturedStdout out;
  OpenSlowBuf buf;
  for (char c : std::string("ab\n")) {
    const off_t before = out.written();
    buf.overflow(c);
    EXPECT_EQ(out.written(), before + 1) << "after " << c;
  }
}

TEST(SlowBufTest, EndOfFileWritesNothing) {
  CapturedStdout out;
  OpenSlowBuf buf;
  EXPECT_EQ(buf.overflow(SlowBuf::traits_type::eof()),
            SlowBuf::traits_type::eof());
  EXPECT_EQ(out.written(), 0);
  EXPECT_TRUE(pauses.empty());
}

TEST(SlowBufTest, BytesOutsideAsciiPassThroughUnchanged) {
  CapturedStdout out;
  OpenSlowBuf buf;
  // Where char is signed, \xff is -1, the usual value of eof; to_int_type makes it 255, so
  // overflow does not take it for end of file.
  const std::string text = "\xc3\xa9\xff\n";
  buf.xsputn(text.data(), text.size());
  EXPECT_EQ(out.text(), text);
}

TEST(SlowBufTest, XsputnGoesThroughOverflow) {
  CapturedStdout out;
  CountingSlowBuf buf;
  EXPECT_EQ(buf.xsputn("abc", 3), 3);
  EXPECT_EQ(buf.xsputn("abc", 0), 0);
  EXPECT_EQ(buf.seen, "abc");
  // The override swallows the characters, so a byte here would mean xsputn bypassed the virtual
  // call.
  EXPECT_EQ(out.written(), 0);
}

TEST(SlowCoutTest, PacesStdoutWhileAliveThenPutsOldBufferBack) {
  CapturedStdout out;
  std::streambuf* original = std::cout.rdbuf();
  {
    SlowCout pacer;
    EXPECT_NE(std::cout.rdbuf(), original);
    std::cout << "one" << std::endl << "two\n";
    EXPECT_EQ(out.text(), "one\ntwo\n");
    // "one" fills bytes 0 to 2, so endl pauses at 3; its newline and "two" bring the next pause to
    // 7.
    EXPECT_EQ(pauses, (std::vector<off_t>{3, 7}));
  }
  EXPECT_EQ(std::cout.rdbuf(), original);
  std::cout << "three\n" << std::flush;
  EXPECT_EQ(out.text(), "one\ntwo\nthree\n");
  EXPECT_EQ(pauses.size(), 2u);
}
