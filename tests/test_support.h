#ifndef QUORVEL_TESTS_TEST_SUPPORT_H_
#define QUORVEL_TESTS_TEST_SUPPORT_H_

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "pty_session.h"
#include "sandbox.h"

// What the tests expect the setup utility to write, and helpers that run it.

// Skips the running test unless it runs as the superuser, saying what needs
// root. Every test that needs root starts with it.
#define SKIP_UNLESS_ROOT(what)                          \
  if (geteuid() != 0)                                   \
  GTEST_SKIP() << (what)                                \
               << " needs root; run the tests as root " \
                  "to include this one"

// The executable under test.
std::string setupExecutable();

// A build of it whose line-break pause writes kPauseMarker to the terminal
// instead of sleeping.
std::string markedSetupExecutable();

// Options that run the setup utility with `home` as HOME and the system's
// usual PATH.
PtySession::Options setupOptions(const std::filesystem::path& home);

// What the utility writes before its first question.
std::string bannerAndAgreement();

// The prompt at the end of the agreement screen.
extern const std::string kAgreementPrompt;

// The confirmation screen, up to the point where it waits for ENTER.
extern const std::string kConfirmationScreen;

// The farewell screen.
std::string farewellScreen();

// Agrees to the licence, presses ENTER at the confirmation and waits for
// the end of the run.
RunResult agreeAndInstall(const PtySession::Options& options);

// One member of a tar archive.
struct TarMember {
  std::string name;
  unsigned mode = 0;
  unsigned owner = 0;
  unsigned group = 0;
  bool directory = false;
  std::string magic;  // the 8 bytes at offset 257 of its header
  std::string data;
};

// The members of the tar archive `archive`, in order.
std::vector<TarMember> tarMembers(const std::string& archive);

// The archive the build embeds.
std::string embeddedArchive();

// Reads the whole file at `path`.
std::string readFile(const std::filesystem::path& path);

#endif  // QUORVEL_TESTS_TEST_SUPPORT_H_
