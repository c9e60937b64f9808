// Outside text as the terminal may show it, in each style under each host encoding: no control
// character, no byte that is not UTF-8 to a UTF-8 terminal and no zero-width or bidirectional mark
// stands; printable text stays as it is.

#include "platform/host/text/terminal_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace varlisk::host {
namespace {

constexpr TerminalTextStyle kQuestionUtf8{Replacement::kQuestionMark, true};
constexpr TerminalTextStyle kQuestionEightBit{Replacement::kQuestionMark, false};
constexpr TerminalTextStyle kVisibleUtf8{Replacement::kVisible, true};
constexpr TerminalTextStyle kVisibleEightBit{Replacement::kVisible, false};

TEST(TerminalText, EachStyleUnderEachEncoding) {
  struct Case {
    const char* label;
    std::string text;
    std::string questionUtf8;
    std::string questionEightBit;
    std::string visibleUtf8;
    std::string visibleEightBit;
  };
  const std::vector<Case> cases = {
      {"Plain", "A.ZIP x", "A.ZIP x", "A.ZIP x", "A.ZIP x", "A.ZIP x"},
      {"C0AndDelete", "a\x1b[2J\a\x7f", "a?[2J??", "a?[2J??", "a^[[2J^G^?", "a^[[2J^G^?"},
      {"Nul", std::string("n\0l", 3), "n?l", "n?l", "n^@l", "n^@l"},
      {"LineEnds", "a\r\nb", "a??b", "a??b", "a^M^Jb", "a^M^Jb"},
      {"C1AsUtf8",
       "x\xc2\x9b"
       "2J",
       "x?2J", "x\xc2?2J", "x\\xc2\\x9b2J", "x\xc2\\x9b2J"},
      {"C1AsByte",
       "x\x9d"
       "0;t",
       "x?0;t", "x?0;t", "x\\x9d0;t", "x\\x9d0;t"},
      {"Utf8Letters", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80",
       "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", "caf\xc3\xa9 \xe2?\xac \xf0???",
       "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80",
       "caf\xc3\xa9 \xe2\\x82\xac \xf0\\x9f\\x98\\x80"},
      {"NotUtf8", "caf\xe9", "caf?", "caf\xe9", "caf\\xe9", "caf\xe9"},
      {"CutAtTheEnd", "x\xe2\x82", "x??", "x\xe2?", "x\\xe2\\x82", "x\xe2\\x82"},
      {"Overlong", "\xc0\xaf", "??", "\xc0\xaf", "\\xc0\\xaf", "\xc0\xaf"},
      {"Surrogate", "\xed\xa0\x80", "???", "\xed\xa0?", "\\xed\\xa0\\x80", "\xed\xa0\\x80"},
      {"PastTheLastCodePoint", "\xf4\x90\x80\x80", "????", "\xf4???", "\\xf4\\x90\\x80\\x80",
       "\xf4\\x90\\x80\\x80"},
      {"RightToLeftOverride", "GOOD\xe2\x80\xaeTXT.EXE", "GOOD?TXT.EXE", "GOOD\xe2?\xaeTXT.EXE",
       "GOOD\\u202eTXT.EXE", "GOOD\xe2\\x80\xaeTXT.EXE"},
      {"Marks",
       "\xe2\x80\x8b\xe2\x80\x8f\xe2\x80\xaa\xe2\x81\xa6\xe2\x81\xa9\xe2\x80\xa8\xe2\x80\xa9",
       "???????", "\xe2??\xe2??\xe2?\xaa\xe2?\xa6\xe2?\xa9\xe2?\xa8\xe2?\xa9",
       "\\u200b\\u200f\\u202a\\u2066\\u2069\\u2028\\u2029",
       "\xe2\\x80\\x8b\xe2\\x80\\x8f\xe2\\x80\xaa\xe2\\x81\xa6\xe2\\x81\xa9\xe2\\x80\xa8\xe2\\x80"
       "\xa9"},
      // Their neighbours print.
      {"NeighboursOfTheMarks", "\xe2\x80\x8a\xe2\x80\x90\xe2\x80\xaf\xe2\x81\xaa",
       "\xe2\x80\x8a\xe2\x80\x90\xe2\x80\xaf\xe2\x81\xaa", "\xe2??\xe2??\xe2?\xaf\xe2?\xaa",
       "\xe2\x80\x8a\xe2\x80\x90\xe2\x80\xaf\xe2\x81\xaa",
       "\xe2\\x80\\x8a\xe2\\x80\\x90\xe2\\x80\xaf\xe2\\x81\xaa"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TerminalText(c.text, kQuestionUtf8), c.questionUtf8) << c.label;
    EXPECT_EQ(TerminalText(c.text, kQuestionEightBit), c.questionEightBit) << c.label;
    EXPECT_EQ(TerminalText(c.text, kVisibleUtf8), c.visibleUtf8) << c.label;
    EXPECT_EQ(TerminalText(c.text, kVisibleEightBit), c.visibleEightBit) << c.label;
  }
}

// The layout's own line ends stand where they are kept, and only those.
TEST(TerminalText, KeptControlsStandAndNoOther) {
  EXPECT_EQ(TerminalText("a\r\nb\x1b\n", {Replacement::kQuestionMark, true, "\n"}), "a?\nb?\n");
  EXPECT_EQ(TerminalText("a\r\nb\t\n", {Replacement::kVisible, true, "\r\n"}), "a\r\nb^I\n");
}

// A stream in pieces: what may still become a character is held, never shown in halves.
TEST(TerminalText, ACutCharacterIsHeldUntilItIsWhole) {
  std::string out;
  EXPECT_EQ(AppendTerminalCharacter("\xe2\x80", kVisibleUtf8, false, out), 0u);
  EXPECT_EQ(out, "");
  EXPECT_EQ(AppendTerminalCharacter("\xe2\x80\xae", kVisibleUtf8, false, out), 3u);
  EXPECT_EQ(out, "\\u202e");
  // Not a beginning of anything: shown at once.
  EXPECT_EQ(AppendTerminalCharacter("\xe2x", kVisibleUtf8, false, out), 1u);
  EXPECT_EQ(out, "\\u202e\\xe2");
  // Nothing more comes: shown as the bytes it is.
  EXPECT_EQ(AppendTerminalCharacter("\xc3", kQuestionUtf8, true, out), 1u);
  EXPECT_EQ(out, "\\u202e\\xe2?");
}

}  // namespace
}  // namespace varlisk::host
