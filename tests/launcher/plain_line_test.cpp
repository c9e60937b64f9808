// A line from outside as it goes to the terminal after the end: no C0 or C1 control of it acts,
// under a UTF-8 host or an 8-bit one, and what is plain text stays as it was.

#include "launcher/plain_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace varlisk {
namespace {

TEST(PlainLine, NoControlOfTheLineActsAndPlainTextStays) {
  struct Case {
    const char* label;
    std::string line;
    std::string underUtf8;
    std::string underEightBit;
  };
  const std::vector<Case> cases = {
      {"Ascii", "COM1 is /dev/ttyUSB0: No such file", "COM1 is /dev/ttyUSB0: No such file",
       "COM1 is /dev/ttyUSB0: No such file"},
      {"EscapeAndDelete",
       "a\x1b[2J\x7f"
       "b",
       "a?[2J?b", "a?[2J?b"},
      {"LineEnds", "a\r\nb", "a??b", "a??b"},
      // CSI and OSC as UTF-8 (U+009B, U+009D): an xterm acts on them under a UTF-8 locale.
      {"C1AsUtf8",
       "dev\xc2\x9b"
       "2J\xc2\x9d"
       "0;x",
       "dev?2J?0;x", "dev\xc2?2J\xc2?0;x"},
      // The same as single bytes: an 8-bit terminal acts on them.
      {"C1AsBytes",
       "dev\x9b"
       "2J",
       "dev?2J", "dev?2J"},
      // The euro sign's second byte is 0x82, a C1 control to an 8-bit terminal.
      {"Utf8Letters", "M\xc3\xbcnchen \xc2\xa0\xe2\x82\xac", "M\xc3\xbcnchen \xc2\xa0\xe2\x82\xac",
       "M\xc3\xbcnchen \xc2\xa0\xe2?\xac"},
      // U+0100: its second byte is 0x80, a C1 control to an 8-bit terminal.
      {"ContinuationInTheC1Range", "\xc4\x80", "\xc4\x80", "\xc4?"},
      {"NotUtf8", "caf\xe9", "caf?", "caf\xe9"},
      {"CutSequence", "x\xe2\x82", "x??", "x\xe2?"},
      // A right-to-left override and a zero-width space: one '?' each under UTF-8; to an 8-bit
      // terminal their bytes are letters and C1 controls.
      {"Marks",
       "a\xe2\x80\xae"
       "b\xe2\x80\x8b",
       "a?b?",
       "a\xe2?\xae"
       "b\xe2??"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PlainLine(c.line, true), c.underUtf8) << c.label;
    EXPECT_EQ(PlainLine(c.line, false), c.underEightBit) << c.label;
  }
}

// A report of two lines, as a refused TERM gives it: its line ends stay, its controls do not act.
TEST(PlainLines, KeepTheLineEndsAndNothingElseThatActs) {
  struct Case {
    const char* label;
    std::string text;
    std::string plain;
  };
  const std::vector<Case> cases = {
      {"OneLine", "TERM=dumb cannot place the cursor", "TERM=dumb cannot place the cursor"},
      {"TwoLines",
       "TERM=x\xc2\x9b"
       "2J is unknown\nvarlisk: run it",
       "TERM=x?2J is unknown\nvarlisk: run it"},
      {"EmptyLinesAndAnEnd", "a\n\nb\x1b\r\n", "a\n\nb??\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(PlainLines(c.text, true), c.plain) << c.label;
}

}  // namespace
}  // namespace varlisk
