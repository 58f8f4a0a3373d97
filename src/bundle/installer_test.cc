/*
 * Checks the wording of command results against real shell runs, and writeFile() against real
 * files in /tmp, which the test removes at its end.
 */
#include "bundle/installer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace {

std::string contentsOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

TEST(DescribeCommandStatusTest, SaysHowTheShellEnded) {
  struct Case {
    const char* command;
    std::string expected;
  };
  // "/" is a directory, so the shell finds it but cannot execute it and exits with 126. `$$` is
  // the shell's own process id, so the signal ends the shell itself and not a child.
  const Case cases[] = {
      {"true", ""},
      {"exit 3", "failed with exit status 3"},
      {"quorvel-no-such-command 2>/dev/null",
       "failed: the command was not found (exit status 127)"},
      {"/ 2>/dev/null",
       "failed: the command could not be executed (exit status 126)"},
      {"kill -TERM $$", "was stopped by signal 15 (Terminated)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    EXPECT_EQ(describeCommandStatus(std::system(c.command), errno), c.expected);
  }
  // No command above makes system() itself fail, so -1 and its errno are passed in directly.
  EXPECT_EQ(describeCommandStatus(-1, EAGAIN),
            "could not be run: Resource temporarily unavailable");
}

TEST(WriteFileTest, MakesANewPrivateCopyInTmp) {
  // The explicit length of 9 keeps the zero byte and what follows; without it the string would end
  // after "tar".
  const std::string bytes("tar\0data\xff", 9);
  const auto data = reinterpret_cast<const unsigned char*>(bytes.data());
  const WrittenFile first = writeFile(data, bytes.size());
  const WrittenFile second = writeFile(data, bytes.size());
  ASSERT_EQ(first.error, "");
  ASSERT_EQ(second.error, "");

  for (const std::string& path : {first.path, second.path}) {
    SCOPED_TRACE(path);
    const std::string prefix = "/tmp/Quorvel_1_1.vst3";
    ASSERT_TRUE(path.starts_with(prefix));
    EXPECT_EQ(path.find_first_not_of(
                  "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                  "0123456789._",
                  prefix.size()),
              std::string::npos);
    // lstat() does not follow links, so a symbolic link would fail the regular-file check.
    struct stat info;
    ASSERT_EQ(lstat(path.c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    EXPECT_EQ(contentsOf(path), bytes);
  }
  // Equal contents must still give two separate files.
  EXPECT_NE(first.path, second.path);
  unlink(first.path.c_str());
  unlink(second.path.c_str());
}
