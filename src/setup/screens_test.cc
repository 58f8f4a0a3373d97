/*
 * Pins down two things: which typed answers count as consent, and the exact shape of the licence
 * text. Each answer case checks normalizeAnswer and isAcceptedAnswer separately, so a failure
 * shows whether the cleaning or the comparison went wrong.
 */
#include "setup/screens.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

TEST(AnswerTest, AcceptsOnlyTheListedAnswersAfterNormalisation) {
  struct Case {
    std::string answer;
    std::string normalized;
    bool accepted;
  };
  // Gaps close up, so "y e s" passes as "yes" while "y y" becomes "yy" and fails. The accented
  // letter is two bytes outside ASCII and leaves nothing, not a plain y.
  const Case cases[] = {
      {"y", "y", true},
      {"Y", "Y", true},
      {"yes", "yes", true},
      {"Yes", "Yes", true},
      {"YES", "YES", true},
      {"  y  ", "y", true},
      {"y.", "y", true},
      {"\"yes\"", "yes", true},
      {"y e s", "yes", true},
      {"Y-E-S", "YES", true},
      {"\tyes\t", "yes", true},
      {"y\r", "y", true},
      {"\xc2\xa0yes\xe2\x80\x9d", "yes", true},  // no-break space, quote mark
      {"", "", false},
      {"n", "n", false},
      {"no", "no", false},
      {"yEs", "yEs", false},
      {"YeS", "YeS", false},
      {"yeah", "yeah", false},
      {"yes please", "yesplease", false},
      {"Yes, I agree", "YesIagree", false},
      {"1", "1", false},
      {"yess", "yess", false},
      {"ye", "ye", false},
      {"yesyes", "yesyes", false},
      {"Y Y", "YY", false},
      {"y y", "yy", false},
      {"es", "es", false},
      {"Ye", "Ye", false},
      {"\xc3\xbd", "", false},  // y with an acute accent
      {"...", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.answer));
    EXPECT_EQ(normalizeAnswer(c.answer), c.normalized);
    EXPECT_EQ(isAcceptedAnswer(c.answer), c.accepted);
  }
}

TEST(AnswerTest, LongLinesAreReadWhole) {
  // Longer than any terminal line, and longer than a terminal will hand over
  // in one line.
  const std::string padding(8192, ' ');
  EXPECT_TRUE(isAcceptedAnswer(padding + "y" + padding));
  // Normalises to "yn": the n behind 16,384 spaces must still count, and a reader that stopped
  // early would accept the line.
  EXPECT_FALSE(isAcceptedAnswer(padding + "y" + padding + "n"));
  EXPECT_EQ(normalizeAnswer(std::string(8192, 'a') + "!"),
            std::string(8192, 'a'));
  // A megabyte of punctuation pasted into a terminal that is not in line
  // mode.
  EXPECT_TRUE(isAcceptedAnswer(std::string(1 << 20, '.') + "yes"));
  EXPECT_EQ(normalizeAnswer("Y" + std::string(1 << 20, '-') + "E-S"), "YES");
}

TEST(AgreementTextTest, HasTheFixedLayout) {
  const std::string text(agreementText);
  // Size and line count catch an accidental edit, so update them together with an intended one.
  EXPECT_EQ(text.size(), 3659u);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 39);
  EXPECT_EQ(text.find('\r'), std::string::npos);
  ASSERT_TRUE(text.starts_with("\nEND USER LICENSE AGREEMENT\n" +
                               std::string(32, '=') +
                               "\nversion 1.2, date: July 9th, 2026\n\n\n"));
  // An ASSERT, because the loop below relies on it: without a final line break find returns npos,
  // next + 1 wraps to 0 and the loop starts over without end.
  ASSERT_TRUE(text.ends_with("\n"));

  std::vector<std::string> lines;
  for (size_t at = 0, next; at < text.size(); at = next + 1) {
    next = text.find('\n', at);
    lines.push_back(text.substr(at, next - at));
  }
  // One from the leading line break, two after the version line and twelve single ones between
  // paragraphs.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), ""), 15);
  const std::vector<std::string> headings = {"OVERVIEW:",
                                             "SCOPE OF AGREEMENT:",
                                             "LICENSE STRUCTURE:",
                                             "LIMITATIONS ON USAGE:",
                                             "LIMITATIONS OF LIABILITY:",
                                             "APPLICABILITY:"};
  std::vector<std::string> found;
  for (const std::string& line : lines) {
    // The lowercase test drops the sentence that introduces the two licence forms, which also ends
    // in a colon, and the two numbered licence titles.
    if (!line.empty() && line.back() == ':' &&
        std::none_of(line.begin(), line.end(), ::islower) && line[0] != ' ') {
      found.push_back(line);
    }
  }
  EXPECT_EQ(found, headings);
  EXPECT_TRUE(lines[17].starts_with("    1) ") && lines[17].ends_with(":"));
  // starts_with guarantees eight characters, so index 8 is at worst the terminating null.
  EXPECT_TRUE(lines[18].starts_with("        ") && lines[18][8] != ' ');
  EXPECT_TRUE(lines[20].starts_with("    2) ") && lines[20].ends_with(":"));
  EXPECT_TRUE(lines[21].starts_with("        ") && lines[21][8] != ' ');
}
