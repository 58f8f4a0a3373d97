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

// Skips the running test unless runs can be given a /tmp of their own.
// Every test whose runs may write a copy to /tmp starts with it.
#define SKIP_UNLESS_OWN_TMP()                                             \
  if (const std::string& why = Sandbox::whyNoOwnTmp(); !why.empty())      \
  GTEST_SKIP() << "cannot give the runs a /tmp of their own (" << why     \
               << "); run the tests as root, or where unprivileged user " \
                  "namespaces are allowed, to include this one"

// Options that run the setup utility in `sandbox`, with the system's usual
// PATH.
PtySession::Options setupOptions(const Sandbox& sandbox);

// The approved texts live in tests/golden/, apart from the program:
// refusal.txt, the one line written when a stream is not a terminal, and
// install_dialogue.txt, a whole installation as the terminal shows it, with
// the "y" and the ENTER typed echoed and each line ended by "\n" alone.

// The approved text in tests/golden/`name`.
std::string approvedText(const std::string& name);

// The refusal line.
std::string refusalLine();

// The whole installation dialogue.
std::string installDialogue();

// Parts of the installation dialogue: the banner and the agreement screen
// up to its prompt; the confirmation screen, up to the point where it waits
// for ENTER; and the farewell screen.
std::string bannerAndAgreement();
std::string confirmationScreen();
std::string farewellScreen();

// The prompt at the end of the agreement screen.
extern const std::string kAgreementPrompt;

// Whether `actual` is `expected`; when it is not, says where the first
// difference is, as a line and column of `expected`, and shows the text
// around it on both sides.
::testing::AssertionResult sameText(const std::string& expected,
                                    const std::string& actual);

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
