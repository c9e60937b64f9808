/*
 * Checks how the bytes of a settings file are split into lines. One table of cases is run twice,
 * once through ReadSettingsLines on the whole file and once through SettingsLineReader with the
 * file cut into pieces, and both must give the same lines. The later tests use the reader directly
 * for what the table cannot show: when it reports that it is done, and that lines are handed over
 * once. A last line without an end comes out only after Finish.
 */
#include "launcher/settings_lines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace varlisk {
namespace {

using Lines = std::vector<Text>;
using namespace std::string_literals;

struct LineCase {
  const char* name;
  Text file;
  Lines lines;
};

Text Repeated(char c, size_t count) {
  return Text(count, c);
}

// Every byte that is neither a line end, NUL nor the end-of-file mark is text.
Text PlainBytes() {
  Text bytes;
  // These are 252 bytes, 255 less the three left out, so the line stays under the limit of 255 and
  // is not cut.
  for (int b = 1; b < 256; ++b) {
    if (b != 0x0A && b != 0x0D && b != 0x1A) bytes.push_back(static_cast<char>(b));
  }
  return bytes;
}

Text NumberedLines(int count) {
  Text file;
  for (int i = 1; i <= count; ++i) file += std::to_string(i) + "\r\n";
  return file;
}

Lines NumberedLineTexts(int count) {
  Lines lines;
  for (int i = 1; i <= count; ++i) lines.push_back(std::to_string(i));
  return lines;
}

const std::vector<LineCase>& Cases() {
  // A CR ends a line and takes a following LF with it, but a CR right after a text LF is text
  // itself: A LF CR CR B gives "A LF CR" and "B". Literals are split after \x1A because a hex
  // escape takes in every hex digit that follows, so \x1A4 would be one character. The s suffix
  // keeps NULs that would otherwise end the text.
  static const std::vector<LineCase> cases = {
      {"EmptyFile", "", {}},
      {"CrLfLines",
       "2\r\n9600\r\nC:\\DL\\\r\nC:\\UP\\\r\nTRUE\r\n",
       {"2", "9600", "C:\\DL\\", "C:\\UP\\", "TRUE"}},
      {"CrAloneEndsALine", "A\rB\r", {"A", "B"}},
      {"LastLineNeedsNoEnd", "A\r\nB", {"A", "B"}},
      {"OneLineWithoutEnd", "A", {"A"}},
      {"LfOnlyFileIsOneLine", "2\n9600\nX\n", {"2\n9600\nX\n"}},
      {"CrAfterTextLfIsText", "A\n\rB\r", {"A\n\rB"}},
      {"LfAfterTextCrIsText", "A\n\r\nB\r", {"A\n\r\nB"}},
      {"TextCrThenRealCr", "A\n\r\rB", {"A\n\r", "B"}},
      {"SecondLfAfterLineEndIsText", "A\r\n\nB\r\n", {"A", "\nB"}},
      {"EmptyLines", "\r\n\r\r\n", {"", "", ""}},
      {"CrCrLf", "A\r\r\nB", {"A", "", "B"}},
      {"NulDropped", "A\0B\r\n\0"s, {"AB"}},
      {"NulIsInvisibleBetweenCrAndLf", "A\r\0\nB"s, {"A", "B"}},
      {"NulIsInvisibleBetweenLfAndCr", "A\n\0\rB"s, {"A\n\rB"}},
      {"OnlyNuls", "\0\0\0"s, {}},
      {"EndMarkEndsFile",
       "1\r\n2\r\n3\r\n\x1A"
       "4\r\n5\r\n",
       {"1", "2", "3"}},
      {"EndMarkEndsALine",
       "A\r\nB\x1A"
       "C",
       {"A", "B"}},
      {"EndMarkFirst",
       "\x1A"
       "A\r\n",
       {}},
      {"LongLineCut", Repeated('x', 300), {Repeated('x', 255)}},
      {"CutLineDoesNotSpillOver", Repeated('x', 300) + "\r\nB", {Repeated('x', 255), "B"}},
      {"LineOfExactlyTheLimit", Repeated('y', 255) + "\r\n", {Repeated('y', 255)}},
      {"LfOnlyFileCut",
       Repeated('z', 200) + "\n" + Repeated('z', 200) + "\n",
       {Repeated('z', 200) + "\n" + Repeated('z', 54)}},
      {"EveryOtherByteIsText", PlainBytes(), {PlainBytes()}},
      {"OneHundredLines", NumberedLines(100), NumberedLineTexts(100)},
      {"LinesAfterTheHundredthNotRead", NumberedLines(130), NumberedLineTexts(100)},
      {"HundredthLineWithoutEnd", NumberedLines(99) + "100", NumberedLineTexts(100)},
  };
  return cases;
}

void PrintTo(const LineCase& c, std::ostream* os) {
  *os << c.name;
}

class SettingsLinesTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(SettingsLinesTest, WholeFile) {
  EXPECT_EQ(ReadSettingsLines(GetParam().file), GetParam().lines);
}

// The cuts are offsets into the file in ascending order; a smaller one after a larger would make
// cut - from wrap around. Lines are taken after each piece, so a line ended by a CR may already be
// gone when its LF arrives.
Lines ReadInChunks(const Text& file, const std::vector<size_t>& cuts) {
  SettingsLineReader reader;
  Lines lines;
  size_t from = 0;
  for (size_t cut : cuts) {
    reader.Feed(std::string_view(file).substr(from, cut - from));
    for (Text& line : reader.TakeLines()) lines.push_back(std::move(line));
    from = cut;
  }
  reader.Feed(std::string_view(file).substr(from));
  reader.Finish();
  for (Text& line : reader.TakeLines()) lines.push_back(std::move(line));
  return lines;
}

// Start-up reads the file through DOS in pieces: a line end, a CR LF pair or a LF CR pair split
// across two reads must read the same.
TEST_P(SettingsLinesTest, ChunkedAsWhole) {
  const Text& file = GetParam().file;
  // Both ends are included, so the reader also gets an empty first piece and an empty last one.
  for (size_t cut = 0; cut <= file.size(); ++cut) {
    EXPECT_EQ(ReadInChunks(file, {cut}), GetParam().lines) << "cut at " << cut;
  }
  // Cuts at 1 to size - 1 give pieces of one byte, the last of them fed after the loop in
  // ReadInChunks.
  std::vector<size_t> everyByte;
  for (size_t cut = 1; cut < file.size(); ++cut) everyByte.push_back(cut);
  EXPECT_EQ(ReadInChunks(file, everyByte), GetParam().lines);
}

INSTANTIATE_TEST_SUITE_P(LineRules, SettingsLinesTest, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// The caller stops reading the file once the reader is done: after the end mark, or after the
// last line the table of handles can take.
TEST(SettingsLineReaderTest, DoneAtEndMarkAndAfterLastLine) {
  SettingsLineReader marked;
  marked.Feed("A\r\n");
  EXPECT_FALSE(marked.done());
  marked.Feed("B\x1A");
  EXPECT_TRUE(marked.done());
  // Input after the mark is ignored: C does not appear below, while B, ended by the mark alone,
  // does.
  marked.Feed("C\r\n");
  marked.Finish();
  EXPECT_EQ(marked.TakeLines(), (Lines{"A", "B"}));

  SettingsLineReader full;
  full.Feed(NumberedLines(99));
  EXPECT_FALSE(full.done());
  // The CR alone completes the hundredth line; the reader does not wait for a possible LF.
  full.Feed("100\r");
  EXPECT_TRUE(full.done());
  EXPECT_EQ(full.linesRead(), kSettingsLineCount);
}

TEST(SettingsLineReaderTest, TakeLinesGivesEachLineOnce) {
  SettingsLineReader reader;
  reader.Feed("A\r\nB");
  // B is held back, since more of it could still follow.
  EXPECT_EQ(reader.TakeLines(), (Lines{"A"}));
  EXPECT_EQ(reader.TakeLines(), Lines{});
  reader.Finish();
  EXPECT_EQ(reader.TakeLines(), (Lines{"B"}));
  EXPECT_EQ(reader.linesRead(), 2u);
}

}  // namespace
}  // namespace varlisk
