// The setup dialogue as a person at a terminal sees it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "marking_pause.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;

// Relative, with no leading slash: `home() / kBundle` would drop the home if the right side were
// an absolute path.
const std::string kBundle = ".vst3/Quorvel_1_1.vst3";

class DialogueTest : public ::testing::Test {
 protected:
  // Runs before each test body, so a skip raised here ends the test before any session starts.
  void SetUp() override { SKIP_UNLESS_OWN_TMP(); }

  // googletest builds a new fixture object for each test, so no test works in the Sandbox object
  // of another.
  Sandbox sandbox;
};

// Holds a pipe with `text` in it, open at both ends, at `path`: what a
// reader takes out of it is gone, and what nobody reads stays.
class FilledPipe {
 public:
  // A constructor cannot use ASSERT, so a failed step leaves fd at -1 and the test asks ready().
  // Opening for both reading and writing means the open does not wait for a peer and the write has
  // a reader. O_NONBLOCK is for unread(), which would otherwise hang on an empty pipe.
  FilledPipe(const fs::path& path, const std::string& text) {
    if (mkfifo(path.c_str(), 0600) != 0) return;
    fd = open(path.c_str(), O_RDWR | O_NONBLOCK);
    if (fd >= 0 && write(fd, text.data(), text.size()) < 0) {
      close(fd);
      fd = -1;
    }
  }
  // The object owns the descriptor; a copy would close the same number a second time.
  FilledPipe(const FilledPipe&) = delete;
  FilledPipe& operator=(const FilledPipe&) = delete;
  ~FilledPipe() {
    if (fd >= 0) close(fd);
  }

  bool ready() const { return fd >= 0; }

  // What is still in the pipe.
  std::string unread() const {
    // Takes the bytes out, so a second call returns only what came since. The loop ends when read
    // gives -1 on the empty pipe; it gets no end of file, because fd is itself a writing end.
    std::string left;
    char buffer[256];
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) {
      left.append(buffer, static_cast<size_t>(n));
    }
    return left;
  }

 private:
  int fd = -1;
};

// Redirects one stream at a time and leaves the other two on the terminal, so each stream has to
// be enough for a refusal on its own.
TEST_F(DialogueTest, RefusesUnlessAllThreeStreamsAreTerminals) {
  struct Case {
    const char* name;
    int stream;
  };
  const Case cases[] = {
      {"standard input", 0}, {"standard output", 1}, {"standard error", 2}};
  // Input that would be accepted if the program read it.
  const std::string answers = "y\n\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir scratch;
    const auto file = scratch.path() / "redirected";
    // Creates the file empty. The braces matter: with parentheses the line would declare a
    // variable called file instead of making a temporary stream.
    std::ofstream{file};
    // Standard input comes from a pipe instead, so reading it would show.
    const auto pipe = scratch.path() / "input";
    FilledPipe input(pipe, answers);
    ASSERT_TRUE(input.ready());
    PtySession::Options options = setupOptions(sandbox);
    options.redirected = {c.stream};
    // Only the case for standard input uses the pipe; the two output cases share the empty file,
    // read back below.
    options.redirectPath = c.stream == 0 ? pipe : file;
    PtySession session(options);
    RunResult result = session.finish();

    EXPECT_TRUE(result.exitedWith(0)) << result.status;
    // The refusal goes to standard output. It shows on the terminal when another stream is
    // redirected, and lands in the file, with plain line ends, when standard output is.
    if (c.stream == 0) {
      EXPECT_TRUE(sameText(onTerminal(refusalLine()), result.output));
      // Looked at after the program has ended. The test's own descriptor keeps the pipe alive, so
      // bytes the program left are still there to count.
      EXPECT_EQ(input.unread(), answers) << "the program read its input";
    } else if (c.stream == 1) {
      EXPECT_EQ(result.output, "");
      EXPECT_TRUE(sameText(refusalLine(), readFile(file)));
    } else {
      EXPECT_TRUE(sameText(onTerminal(refusalLine()), result.output));
      EXPECT_EQ(readFile(file), "");
    }
    EXPECT_FALSE(fs::exists(sandbox.home() / ".vst3"));
  }
}

TEST_F(DialogueTest, InstallationShowsTheApprovedTextsWordForWord) {
  RunResult result = agreeAndInstall(setupOptions(sandbox));

  // The whole output is compared, so an extra or missing line fails as well as a changed word.
  EXPECT_TRUE(result.exitedWith(0)) << result.status;
  EXPECT_TRUE(sameText(onTerminal(installDialogue()), result.output))
      << "against tests/golden/install_dialogue.txt";
}

TEST_F(DialogueTest, NothingIsWrittenOrInstalledBeforeEnter) {
  PtySession session(setupOptions(sandbox));
  ASSERT_TRUE(session.waitFor(kAgreementPrompt));
  session.type("y\n");
  ASSERT_TRUE(session.waitFor("Press the ENTER key to proceed.\r\n"));

  // Half a second of silence while the program waits. The message prints from the last "proceed."
  // on, which the wait above has made sure is there.
  EXPECT_TRUE(session.quietFor(std::chrono::milliseconds(500)))
      << "written before ENTER: "
      << session.output().substr(session.output().rfind("proceed."));
  EXPECT_FALSE(fs::exists(sandbox.home() / ".vst3"));
  EXPECT_TRUE(sandbox.copies().empty());

  // The same session then installs, which shows that the bundle was absent above because the
  // program was waiting, not because it could not install.
  session.type("\n");
  RunResult result = session.finish();
  EXPECT_TRUE(result.exitedWith(0)) << result.status;
  EXPECT_TRUE(fs::is_directory(sandbox.home() / kBundle));
  EXPECT_EQ(sandbox.copies().size(), 1u);
}

TEST_F(DialogueTest, DeclineShowsBannerAndAgreementThenEndsQuietly) {
  PtySession session(setupOptions(sandbox));
  ASSERT_TRUE(session.waitFor(kAgreementPrompt));
  session.type("n\n");
  RunResult result = session.finish();

  EXPECT_TRUE(result.exitedWith(0)) << result.status;
  EXPECT_TRUE(
      sameText(onTerminal(bannerAndAgreement()) + "n\r\n", result.output));
  EXPECT_FALSE(fs::exists(sandbox.home() / ".vst3"));
  EXPECT_TRUE(sandbox.copies().empty());
  // Catches an archive written out in a place the two checks above do not look at: fewer bytes
  // than it holds cannot be a whole copy.
  EXPECT_LT(result.bytesWritten,
            static_cast<long long>(embeddedArchive().size()));
}

TEST_F(DialogueTest, EachPauseComesBeforeItsLineBreakReachesTheTerminal) {
  PtySession::Options options = setupOptions(sandbox);
  // Runs the marked build of the setup in place of the usual one, with the rest of the options
  // unchanged.
  options.argv = {markedSetupExecutable()};
  PtySession session(options);
  ASSERT_TRUE(session.waitFor(kAgreementPrompt));
  session.type("n\n");
  RunResult result = session.finish();

  std::string expected;
  for (char c : onTerminal(bannerAndAgreement())) {
    // The marker belongs before the carriage return: "a\r\n" is expected as "a", marker, "\r\n".
    // The answer's own line break, added at the end, has no marker, as it is the terminal's echo
    // and not the program's output.
    if (c == '\r') expected += kPauseMarker;
    expected += c;
  }
  EXPECT_TRUE(result.exitedWith(0)) << result.status;
  EXPECT_TRUE(sameText(expected + "n\r\n", result.output));
}

TEST_F(DialogueTest, AcceptedAnswerLeadsToConfirmation) {
  PtySession session(setupOptions(sandbox));
  ASSERT_TRUE(session.waitFor(kAgreementPrompt));
  // Spaces before the word, a capital letter and a full stop must not stop the answer from
  // counting as yes. The echo is expected just as typed.
  session.type("  Yes.\n");
  ASSERT_TRUE(session.waitFor("Press the ENTER key to proceed.\r\n"));
  EXPECT_TRUE(sameText(onTerminal(bannerAndAgreement()) + "  Yes.\r\n" +
                           onTerminal(confirmationScreen()),
                       session.output()));
}

TEST_F(DialogueTest, LongAnswersNeedNoMoreThanASmallStack) {
  struct Case {
    const char* name;
    std::string answer;
    bool accepted;
  };
  // 1500 on each side of "yes" makes 3003 characters, which still fits the 4096 a Linux terminal
  // takes in one line. Much longer spaces would be cut by the terminal before the program saw
  // them.
  const std::string spaces(1500, ' ');
  const Case cases[] = {
      {"spaces around yes", spaces + "yes" + spaces, true},
      {"spaces around no", spaces + "no" + spaces, false},
      {"spaces alone", spaces + spaces, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PtySession::Options options = setupOptions(sandbox);
    // 64 KiB, so an answer handled with stack that grows steeply with its length would crash the
    // program here.
    options.stackLimit = 64 * 1024;
    PtySession session(options);
    ASSERT_TRUE(session.waitFor(kAgreementPrompt));
    session.type(c.answer + "\n");
    if (c.accepted) {
      EXPECT_TRUE(session.waitFor("Press the ENTER key to proceed.\r\n"))
          << session.output().substr(session.output().size() - 200);
      continue;  // the session ends the program
    }
    RunResult result = session.finish();
    EXPECT_TRUE(result.exitedWith(0)) << result.status;
    // A declined answer is followed by nothing but its echo, so a second prompt would fail the
    // comparison.
    EXPECT_TRUE(sameText(onTerminal(bannerAndAgreement()) + c.answer + "\r\n",
                         result.output));
  }
}

TEST_F(DialogueTest, EndOfInputAtAgreementDeclines) {
  PtySession session(setupOptions(sandbox));
  ASSERT_TRUE(session.waitFor(kAgreementPrompt));
  // With nothing typed on the line, the program's read returns no bytes. No echo or line break
  // follows the prompt, so the expected output stops there.
  session.sendEndOfInput();
  RunResult result = session.finish();

  EXPECT_TRUE(result.exitedWith(0)) << result.status;
  EXPECT_TRUE(sameText(onTerminal(bannerAndAgreement()), result.output));
}

TEST_F(DialogueTest, AnswerEndedByEndOfInputCountsAndConfirmationGoesOn) {
  PtySession session(setupOptions(sandbox));
  ASSERT_TRUE(session.waitFor(kAgreementPrompt));
  // The first ^D hands over the typed "y", the second ends input.
  session.type("y");
  session.sendEndOfInput();
  session.sendEndOfInput();
  ASSERT_TRUE(session.waitFor(onTerminal(confirmationScreen())));
  // No ENTER is typed in this test, yet "Done." must appear: input that has ended does not hold up
  // the confirmation.
  RunResult result = session.finish();

  EXPECT_TRUE(result.exitedWith(0)) << result.status;
  EXPECT_NE(result.output.find("Done.\r\n"), std::string::npos);
}

TEST_F(DialogueTest, EndOfInputAtConfirmationProceeds) {
  PtySession session(setupOptions(sandbox));
  ASSERT_TRUE(session.waitFor(kAgreementPrompt));
  session.type("y\n");
  ASSERT_TRUE(session.waitFor("Press the ENTER key to proceed.\r\n"));
  session.sendEndOfInput();
  RunResult result = session.finish();

  EXPECT_TRUE(result.exitedWith(0)) << result.status;
  // Only the end is compared; the full dialogue is checked word for word by the installation test.
  EXPECT_TRUE(result.output.ends_with(onTerminal(farewellScreen())));
}

TEST_F(DialogueTest, InterruptAtAgreementPromptEndsTheProgram) {
  PtySession session(setupOptions(sandbox));
  ASSERT_TRUE(session.waitFor(kAgreementPrompt));
  session.sendInterrupt();
  RunResult result = session.finish();

  // The program must die of the signal itself, not catch it and exit with a code, so that a
  // calling shell can tell it was interrupted. The "^C" in the output is the terminal's echo.
  EXPECT_TRUE(result.killedBy(SIGINT)) << result.status;
  EXPECT_TRUE(sameText(onTerminal(bannerAndAgreement()) + "^C", result.output));
  EXPECT_FALSE(fs::exists(sandbox.home() / ".vst3"));
}

}  // namespace
