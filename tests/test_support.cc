/*
 * Prepares runs of the setup executable, cuts the expected screens out of one approved dialogue,
 * compares texts and unpacks tar archives held in memory. The screens are cut at the two prompts
 * below, so a prompt reworded in the golden file must be reworded here too. A file or prompt that
 * is not found is recorded as a non-fatal failure, and the helper still returns, with an empty
 * text.
 */
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

std::string setupExecutable() { return QUORVEL_SETUP_PATH; }

std::string markedSetupExecutable() { return QUORVEL_SETUP_MARKED_PATH; }

PtySession::Options setupOptions(const Sandbox& sandbox) {
  PtySession::Options options;
  options.argv = {setupExecutable()};
  options.env = {"PATH=/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin",
                 "TERM=xterm"};
  // Comes after env is assigned, because that assignment would discard anything put there earlier.
  sandbox.enter(options);
  return options;
}

std::string approvedText(const std::string& name) {
  const fs::path path = fs::path(QUORVEL_SOURCE_DIR) / "tests/golden" / name;
  EXPECT_TRUE(fs::is_regular_file(path)) << path;
  return readFile(path);
}

std::string refusalLine() { return approvedText("refusal.txt"); }

std::string installDialogue() { return approvedText("install_dialogue.txt"); }

const std::string kAgreementPrompt =
    "Do you agree to the terms of the above software license? [Y/N] ";

namespace {

const std::string kEnterPrompt = "Press the ENTER key to proceed.\n";

// The part of the installation dialogue after the end of `from`, up to the
// end of `to` (to the end of the dialogue when `to` is empty).
std::string dialogueBetween(const std::string& from, const std::string& to) {
  const std::string dialogue = installDialogue();
  const size_t start = dialogue.find(from);
  // The search for the end starts at `from`, so an earlier occurrence of `to` is passed over.
  const size_t end = to.empty() ? dialogue.size() : dialogue.find(to, start);
  EXPECT_NE(start, std::string::npos) << from << " is not in the dialogue";
  EXPECT_NE(end, std::string::npos) << to << " is not in the dialogue";
  // The expectations above do not stop the function, and npos would wrap round in the sums below.
  if (start == std::string::npos || end == std::string::npos) return "";
  // In "abcXdef>" with "X" and ">", start is 3 and end is 7, so 4 characters from index 4 are
  // taken: "def>".
  return dialogue.substr(start + from.size(),
                         end + to.size() - start - from.size());
}

// `text` with what a terminal shows as control characters written out.
std::string visible(const std::string& text) {
  std::string shown;
  for (char c : text) {
    if (c == '\n') {
      shown += "\\n";
    } else if (c == '\r') {
      shown += "\\r";
    } else {
      shown += c;
    }
  }
  return shown;
}

}  // namespace

std::string bannerAndAgreement() {
  return dialogueBetween("", kAgreementPrompt);
}

std::string confirmationScreen() {
  // Starts after the echo of the typed answer, which belongs to neither screen.
  return dialogueBetween(kAgreementPrompt + "y\n", kEnterPrompt);
}

std::string farewellScreen() {
  return dialogueBetween(kEnterPrompt + "\nDone.\n", "");
}

::testing::AssertionResult sameText(const std::string& expected,
                                    const std::string& actual) {
  if (actual == expected) return ::testing::AssertionSuccess();
  // Stops at the end of the shorter text, so `at` is never past the end of either one.
  const size_t at = std::mismatch(expected.begin(), expected.end(),
                                  actual.begin(), actual.end())
                        .first -
                    expected.begin();
  const size_t lineStart = expected.rfind('\n', at == 0 ? 0 : at - 1);
  const size_t line = std::count(expected.begin(), expected.begin() + at, '\n');
  const size_t column =
      lineStart == std::string::npos || at == 0 ? at + 1 : at - lineStart;
  constexpr size_t kContext = 30;
  const size_t from = at < kContext ? 0 : at - kContext;
  auto around = [&](const std::string& text) {
    // True just for an empty text, since `at` is within both texts.
    if (from >= text.size()) return std::string("(ends before)");
    return visible(text.substr(from, at - from)) + "[" +
           visible(text.substr(at, 2 * kContext)) + "]";
  };
  return ::testing::AssertionFailure()
         << "first difference at line " << line + 1 << ", column " << column
         << " (byte " << at << "; expected " << expected.size()
         << " bytes, got " << actual.size()
         << ")\n  expected: " << around(expected)
         << "\n  actual:   " << around(actual);
}

RunResult agreeAndInstall(const PtySession::Options& options) {
  PtySession session(options);
  EXPECT_TRUE(session.waitFor(kAgreementPrompt));
  session.type("y\n");
  // The terminal ends the line with "\r\n", while kEnterPrompt follows the approved text and has
  // "\n" alone.
  EXPECT_TRUE(session.waitFor("Press the ENTER key to proceed.\r\n"));
  session.type("\n");
  return session.finish();
}

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream contents;
  contents << in.rdbuf();
  return contents.str();
}

std::vector<TarMember> tarMembers(const std::string& archive) {
  std::vector<TarMember> members;
  for (size_t at = 0; at + 512 <= archive.size();) {
    const std::string header = archive.substr(at, 512);
    // A zero byte where a name should start marks the closing blocks of the archive.
    if (header[0] == '\0') break;
    TarMember member;
    member.name = header.substr(0, header.find('\0'));
    // The numbers in a header are octal text; std::stoul throws when a field holds no digits.
    member.mode = std::stoul(header.substr(100, 8), nullptr, 8);
    member.owner = std::stoul(header.substr(108, 8), nullptr, 8);
    member.group = std::stoul(header.substr(116, 8), nullptr, 8);
    member.directory = header[156] == '5';
    member.magic = header.substr(257, 8);
    const size_t size = std::stoul(header.substr(124, 12), nullptr, 8);
    member.data = archive.substr(at + 512, size);
    members.push_back(member);
    // Data is padded to whole blocks of 512 bytes: a size of 700 takes 1024, so the next header is
    // 1536 bytes on. A size of 0 moves on by the header alone.
    at += 512 + (size + 511) / 512 * 512;
  }
  return members;
}

std::string embeddedArchive() { return readFile(QUORVEL_PAYLOAD); }
