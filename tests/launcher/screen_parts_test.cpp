/*
 * Checks the texts the launcher puts together from fixed parts and settings: the banner rows and
 * separator, the JMODEM command lines, and the port and rate read from their settings. Each test
 * calls plain functions and compares exact bytes, so a single blank more or less fails. No state
 * passes between the tests.
 */
#include <gtest/gtest.h>

#include <set>

#include "launcher/banner.h"
#include "launcher/jmodem_command.h"
#include "launcher/port_choice.h"

using namespace std::string_literals;

namespace varlisk {
namespace {

TEST(BannerTest, FieldsStandInTheirColumns) {
  const std::array<Text, 3> rows = BannerRows();
  struct Case {
    int row;
    size_t artEnd;  // last art column, 1-based
    const char* right;
  };
  // artEnd is a 1-based column and so also the 0-based index just after the art: in row 0 the
  // right field starts at index 59, and its 12 characters make the row 71 long.
  for (const Case& c : {Case{0, 59, "      Jmodem"}, Case{1, 58, "     For Windows"},
                        Case{2, 58, "    Comm Programs"}}) {
    SCOPED_TRACE(c.row);
    const Text& row = rows[c.row];
    EXPECT_EQ(row.size(), c.artEnd + Text(c.right).size());
    EXPECT_EQ(row.substr(c.artEnd), c.right);
    const Text left = row.substr(0, 22);
    EXPECT_EQ(left.size(), 22u);
  }
  EXPECT_EQ(rows[0].substr(0, 22), "     Version 1.0      ");
}

TEST(BannerTest, ArtUsesOnlyDoubleLineBoxCharactersAndCoversEachRow) {
  const std::set<unsigned char> allowed{' ', 0xBA, 0xBB, 0xBC, 0xC8, 0xC9, 0xCA, 0xCB, 0xCC, 0xCD};
  std::set<unsigned char> used;
  const std::array<Text, 3> rows = BannerRows();
  for (int r = 0; r < 3; ++r) {
    const Text art = rows[r].substr(22, kBannerArtWidths[r]);
    int drawn = 0;
    // Read as unsigned char, because bytes from 0x80 up can be negative in a plain char and would
    // then not match the set.
    for (unsigned char c : art) {
      EXPECT_TRUE(allowed.count(c)) << "row " << r << " byte " << int(c);
      used.insert(c);
      drawn += c != ' ';
    }
    EXPECT_GT(drawn, 10) << "row " << r;
  }
  // All nine box characters appear somewhere in the name.
  EXPECT_EQ(used.size(), allowed.size());
}

TEST(BannerTest, SeparatorIsABlankAnd77DoubleLines) {
  const Text separator = SeparatorRow();
  ASSERT_EQ(separator.size(), 78u);
  EXPECT_EQ(separator[0], ' ');
  // The search starts at index 1, so with the size of 78 it covers the 77 characters after the
  // blank.
  EXPECT_EQ(separator.find_first_not_of('\xCD', 1), Text::npos);
}

TEST(JmodemCommandTest, PartsAreJoinedWithNothingBetween) {
  struct Case {
    Text port, path, name, send, receive;
  };
  // The path must bring its own backslash: C:\UP and X give C:\UPX. Blanks are kept too, and empty
  // parts simply vanish.
  const Case cases[] = {
      {"1", "C:\\UP\\", "FILE.ZIP", "JMODEM S1 C:\\UP\\FILE.ZIP", "JMODEM R1 C:\\UP\\FILE.ZIP"},
      {"", "", "A", "JMODEM S A", "JMODEM R A"},
      {"2", "C:\\UP", "X", "JMODEM S2 C:\\UPX", "JMODEM R2 C:\\UPX"},
      {"1", "D\\", "", "JMODEM S1 D\\", "JMODEM R1 D\\"},
      {" 2 ", "p ", " n ", "JMODEM S 2  p  n ", "JMODEM R 2  p  n "},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SendCommandLine(c.port, c.path, c.name), c.send);
    EXPECT_EQ(ReceiveCommandLine(c.port, c.path, c.name), c.receive);
  }
}

TEST(PortChoiceTest, OnlyExactTextsSelect) {
  struct PortCase {
    Text setting;
    int16_t port;
  };
  for (const PortCase& c : {PortCase{"2", 2}, PortCase{"1", 1}, PortCase{"", 1}, PortCase{"3", 1},
                            PortCase{"2 ", 1}, PortCase{" 2", 1}, PortCase{"02", 1}}) {
    EXPECT_EQ(PortFromSetting(c.setting), c.port) << '"' << c.setting << '"';
  }
  struct RateCase {
    Text setting;
    int32_t rate;
  };
  // The s suffix keeps the NUL in the fifth case's text, which makes it five characters long and
  // so no match for 2400.
  for (const RateCase& c : {RateCase{"57600", 57600}, RateCase{"38400", 38400},
                            RateCase{"9600", 9600}, RateCase{"2400", 2400}, RateCase{"1200", 1200},
                            RateCase{"19200", 57600}, RateCase{"", 57600}, RateCase{"9600 ", 57600},
                            RateCase{"2400\0"s, 57600}, RateCase{"300", 57600}}) {
    EXPECT_EQ(RateFromSetting(c.setting), c.rate) << '"' << c.setting << '"';
  }
}

}  // namespace
}  // namespace varlisk
