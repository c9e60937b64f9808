/*
 * Checks how file dates and times are set, read back as text and completed from partial input,
 * with DOS's clock standing still. The fixture opens one file; most tests set a stamp on it
 * through the layer and read it back, so the text they compare has been through DOS's packed date
 * and time fields. The stamping tests go through fileq, which completes a short text from the
 * clock and leaves part of it in the caller's variable. The last test takes the two text helpers
 * by themselves.
 */
#include <gtest/gtest.h>

#include <string>

#include "files/file_layer.h"
#include "files/fileq.h"
#include "tests/support/files/files_fixture.h"

namespace varlisk {
namespace {

using testing::FilesFixture;

// DOS's clock in these tests shows 05-23-1996 14:37:31.
class FileDatesTest : public ::testing::Test {
 protected:
  // Read access is enough: the tests set the date and time through this handle.
  FileDatesTest() {
    f.Initialise();
    f.dir.Write("D.TXT", "dated");
    number = f.MustOpen("D.TXT", "R");
  }

  FilesFixture f;
  FileNumber number = -1;
};

TEST_F(FileDatesTest, DateAndTimeTexts) {
  struct Case {
    Text date, time;
    Text dateShown, timeShown;
  } cases[] = {
      {"12-25-1992", "13:45:59", "12-25-1992", "13:45:58"},  // odd seconds store the even below
      {"01/02/2007", "00.00.00", "01-02-2007", "00:00:00"},  // separators are never looked at
      {"06-30-2107", "23:59:58", "06-30-2107", "23:59:58"},
      // Nothing is checked against a range: the masked fields come back as stored.
      {"13-00-1996", "25:61:59", "13-00-1996", "25:61:58"},
      {"00-31-1980", "31:63:63", "00-31-1980", "31:63:62"},
      {"02-30-2001", "02:30:00", "02-30-2001", "02:30:00"},
      // Fields wider than their bits: month AND 15, day AND 31, year field AND 127, hour AND 31,
      // minute AND 63, half the seconds AND 31.
      {"17-33-2108", "33:70:70", "01-01-1980", "01:06:06"},
      {"99-99-1979", "99:99:99", "03-03-2107", "03:35:34"},
      {"16-32-2107", "32:64:64", "00-00-2107", "00:00:00"},
  };
  // The row 17-33-2108 traced: 17 AND 15 is 1, 33 AND 31 is 1, and 2108 - 1980 = 128 AND 127 is 0,
  // so 01-01-1980 comes back.
  for (const Case& c : cases) {
    f.layer->FileSetDate(number, c.date);
    EXPECT_EQ(f.layer->FileStatus(number), 0);
    f.layer->FileSetTime(number, c.time);
    EXPECT_EQ(f.layer->FileStatus(number), 0);
    EXPECT_EQ(f.layer->FileDateText(number), c.dateShown);
    EXPECT_EQ(f.layer->FileTimeText(number), c.timeShown);
    EXPECT_EQ(f.layer->resultText(), c.timeShown);
  }
}

// DOS sets date and time in one call, so changing one must carry the other along; both directions
// are tried.
TEST_F(FileDatesTest, SettingOneKeepsTheOther) {
  f.layer->FileSetDate(number, "03-04-2001");
  f.layer->FileSetTime(number, "08:09:10");
  f.layer->FileSetDate(number, "11-12-2002");
  EXPECT_EQ(f.layer->FileTimeText(number), "08:09:10");
  f.layer->FileSetTime(number, "20:21:22");
  EXPECT_EQ(f.layer->FileDateText(number), "11-12-2002");
}

TEST_F(FileDatesTest, NoOpenFileGivesEmptyTexts) {
  // Below the range, a slot with no file in it, and one past the last slot.
  for (FileNumber invalid : {FileNumber{-1}, FileNumber{5}, FileNumber{50}}) {
    EXPECT_EQ(f.layer->FileDateText(invalid), "");
    EXPECT_EQ(f.layer->FileTimeText(invalid), "");
    f.layer->FileSetDate(invalid, "01-01-2000");
    EXPECT_EQ(f.layer->resultText(), "");
  }
}

TEST_F(FileDatesTest, ShortTextsAreRefused) {
  // A known date goes in first, so that the last check can tell a refused text from one stored in
  // part.
  f.layer->FileSetDate(number, "03-04-2001");
  f.layer->FileSetDate(number, "12-25-19");
  EXPECT_EQ(f.layer->FileStatus(number), file_status::kWrongMode);
  f.layer->FileSetTime(number, "12:00");
  EXPECT_EQ(f.layer->FileStatus(number), file_status::kWrongMode);
  EXPECT_EQ(f.layer->FileDateText(number), "03-04-2001");
}

TEST_F(FileDatesTest, StampFileDateFillsInFromToday) {
  struct Case {
    Text given;
    Text stamped;
    Text left;
  } cases[] = {
      {"", "05-23-1996", ""},
      {"7", "07-23-1996", ""},
      {"12-25-92", "12-25-1992", "92"},
      {"3/4/2001", "03-04-2001", "2001"},
      {"2-3-  88", "02-03-1988", "  88"},  // the year is read as a number: blanks first
      {"2-3-88.6", "02-03-1989", "88.6"},  // and rounded
      {"1-2-0", "01-02-2028", "0"},        // 1900: the year field (1900 - 1980) AND 127
      {"1-2-x", "01-02-2028", "x"},
      {"-5", "05-05-1996", ""},                    // no month digits: today's month, then day 5
      {"1234567-2-3", "00-02-2031", "3"},          // too large for 16 bits: 32767, then cut to "32"
      {"03-04-1999", "03-04-1999", "03-04-1999"},  // ten characters go through unchanged
  };
  // The row 1234567-2-3 traced: month "32" AND 15 is 0, and year 3 means 1903, where 1903 - 1980 =
  // -77 AND 127 is 51, giving 2031.
  for (const Case& c : cases) {
    // The stamp call eats month and day out of its argument, so it gets a copy.
    Text date = c.given;
    f.fileq->StampFileDate(number, date);
    EXPECT_EQ(f.layer->FileStatus(number), 0) << c.given;
    EXPECT_EQ(f.layer->FileDateText(number), c.stamped) << c.given;
    EXPECT_EQ(date, c.left) << c.given;
  }
}

TEST_F(FileDatesTest, StampFileTimeFillsInFromNow) {
  struct Case {
    Text given;
    Text stamped;
    Text left;
  } cases[] = {
      {"", "14:37:30", ""},
      {"9:5", "09:05:30", ""},
      {"1:2:3", "01:02:02", "3"},
      {"23:59:7", "23:59:06", "7"},
      {"99999:1:70000", "00:01:32", "70000"},  // 32767 for each number too large, cut to "32"
      {"12:00:00", "12:00:00", "12:00:00"},
  };
  // For 70000 the seconds become "32", stored as 16 pairs; hour "32" AND 31 is 0.
  for (const Case& c : cases) {
    Text time = c.given;
    f.fileq->StampFileTime(number, time);
    EXPECT_EQ(f.layer->FileStatus(number), 0) << c.given;
    EXPECT_EQ(f.layer->FileTimeText(number), c.stamped) << c.given;
    EXPECT_EQ(time, c.left) << c.given;
  }
}

TEST(ZeroPadAndTakeDigits, Texts) {
  FilesFixture f;
  struct Pad {
    int16_t number, width;
    Text padded;
  } pads[] = {
      {7, 2, "07"},         {0, 2, "00"}, {-5, 2, "05"}, {12345, 4, "1234"}, {92, 4, "0092"},
      {-32768, 5, "32768"}, {5, 0, ""},   {5, -1, ""},   {1996, 2, "19"},
  };
  // The sign is dropped, zeros fill from the left, and a number too long keeps its leading digits:
  // 12345 in width 4 is "1234".
  for (Pad& p : pads) EXPECT_EQ(f.fileq->ZeroPad(p.number, p.width), p.padded) << p.number;

  struct Take {
    Text source;
    Text digits, left;
  } takes[] = {
      {"12-25-92", "12", "25-92"}, {"7", "7", ""},     {"", "", ""},
      {"x12", "", "12"},           {"123", "123", ""}, {"09:", "09", ""},
  };
  for (const Take& t : takes) {
    Text source = t.source;
    // The old value must go even when the source starts with no digit. The one character after the
    // digits is dropped too, so "x12" leaves "12".
    Text digits = "old";
    f.fileq->TakeDigits(source, digits);
    EXPECT_EQ(digits, t.digits) << t.source;
    EXPECT_EQ(source, t.left) << t.source;
  }
}

}  // namespace
}  // namespace varlisk
