/*
 * Exercises line, text and block writes and the commit, then checks the slot's status and the
 * bytes read back from the fixture's directory. A line or text write that is cut short says so in
 * the status, while a block write returns the count and leaves the status as it was. The fixture's
 * disk sets how much room is left, and its call log shows what reached DOS. A status stays in the
 * slot until something changes it, so tests plant or clear one before the call they examine.
 */
#include <gtest/gtest.h>

#include <string>

#include "files/file_layer.h"
#include "files/fileq.h"
#include "tests/support/files/files_fixture.h"

namespace varlisk {
namespace {

using testing::FilesFixture;

class FileWriteTest : public ::testing::Test {
 protected:
  FileWriteTest() { f.Initialise(); }
  FilesFixture f;
};

TEST_F(FileWriteTest, LinesEndInCrLf) {
  FileNumber number = f.MustOpen("VARGET.BAT", "CW");
  f.layer->FileSetStatus(number, 99);
  // An empty text writes nothing, not even the line end, but still clears the 99 planted in the
  // status.
  f.layer->FileWriteLine(number, "");
  EXPECT_EQ(f.layer->FileStatus(number), 0);
  EXPECT_EQ(f.dir.Read("VARGET.BAT"), "");
  f.dosCalls.RecordCalls(true);
  f.layer->FileWriteLine(number, "JMODEM R1 X");
  // The text and its CR LF go to DOS as two separate writes, which is why a full disk can cut
  // between them.
  EXPECT_EQ(f.dosCalls.calls(dos_function::kWrite), 2u);
  // The explicit length keeps the zero byte, at which a plain literal would end. The expected file
  // is 11 + 2 + 3 + 2 + 2 = 20 bytes, as a line that already holds CR LF still gets its own.
  f.layer->FileWriteText(number, std::string("a\0b", 3));
  f.layer->FileWriteLine(number, "\r\n");
  EXPECT_EQ(f.layer->FileStatus(number), 0);
  f.fileq->CloseFile(number);
  EXPECT_EQ(f.dir.Read("VARGET.BAT"), std::string("JMODEM R1 X\r\na\0b\r\n\r\n", 20));
}

// The refusal comes before any DOS call, so the file is untouched. The status is cleared between
// calls to show that each kind of write sets it, and the block write returns the same code.
TEST_F(FileWriteTest, ABufferedSlotRefusesWrites) {
  f.dir.Write("IN.TXT", "text");
  FileNumber number = f.MustOpen("IN.TXT", "RT");
  f.dosCalls.RecordCalls(true);
  f.layer->FileWriteLine(number, "x");
  EXPECT_EQ(f.layer->FileStatus(number), file_status::kWrongMode);
  f.layer->FileSetStatus(number, 0);
  f.layer->FileWriteText(number, "x");
  EXPECT_EQ(f.layer->FileStatus(number), file_status::kWrongMode);
  f.layer->FileSetStatus(number, 0);
  EXPECT_EQ(f.layer->FileWriteBlock(number, 0x3000, 0, 4), file_status::kWrongMode);
  EXPECT_EQ(f.layer->FileStatus(number), file_status::kWrongMode);
  EXPECT_TRUE(f.dosCalls.callLog().empty());
  EXPECT_EQ(f.dir.Read("IN.TXT"), "text");
}

// A write at position 11 of an empty file first needs 10 bytes for the gap. With room for 4 not
// even the gap fits and the file stays empty; with room for 12 the gap leaves 2 bytes, enough for
// "he".
TEST_F(FileWriteTest, AFullDiskIsAShortWrite) {
  struct Case {
    int64_t diskFree;
    bool lineEnd;
    int32_t at;  // where the write starts; past the end the gap takes room too
    std::string written;
    StatusCode status;
  } cases[] = {
      {100, true, 1, "hello\r\n", 0},
      {3, true, 1, "hel", file_status::kShortWrite},  // no line end after a cut text
      {5, true, 1, "hello", file_status::kShortWrite},
      {6, true, 1, "hello\r", file_status::kShortWrite},
      {0, true, 1, "", file_status::kShortWrite},
      {5, false, 1, "hello", 0},
      {4, false, 1, "hell", file_status::kShortWrite},
      {4, true, 11, "", file_status::kShortWrite},
      {12, false, 11, std::string(10, '\0') + "he", file_status::kShortWrite},
  };
  for (const Case& c : cases) {
    FileNumber number = f.MustOpen("OUT.TXT", "CW");
    f.layer->FileSeek(number, c.at);
    // Set after the open and the seek, so that the limit bears on the write alone.
    f.disk.SetRoom(c.diskFree);
    if (c.lineEnd) {
      f.layer->FileWriteLine(number, "hello");
    } else {
      f.layer->FileWriteText(number, "hello");
    }
    EXPECT_EQ(f.layer->FileStatus(number), c.status) << c.diskFree << " at " << c.at;
    f.disk.SetRoom(-1);
    f.fileq->CloseFile(number);
    EXPECT_EQ(f.dir.Read("OUT.TXT"), c.written) << c.diskFree << " at " << c.at;
  }
}

TEST_F(FileWriteTest, NothingIsWrittenPastTheLargestFile) {
  // Position 0 is DOS offset 0xFFFFFFFF, position -1 is 0xFFFFFFFE: a file holds at most
  // 4 GiB - 1 bytes, so the write comes up short with nothing written, and no host file grows.
  Memory& memory = f.test->machine.memory;
  const FarPtr block{0x0010, 0x3000};
  memory.WriteBytes(block.Linear(), std::vector<uint8_t>{'b', 'l', 'o', 'c', 'k'});
  // Position -3 is offset 0xFFFFFFFC, where three more bytes would fit under the limit. The write
  // is still dropped whole rather than cut to three.
  for (const int32_t position : {0, -1, -3}) {
    FileNumber number = f.MustOpen("OUT.TXT", "CW");
    f.layer->FileSeek(number, position);
    f.layer->FileWriteLine(number, "line of text");
    EXPECT_EQ(f.layer->FileStatus(number), file_status::kShortWrite) << position;
    f.layer->FileWriteText(number, "some text");
    EXPECT_EQ(f.layer->FileStatus(number), file_status::kShortWrite) << position;
    f.layer->FileSetStatus(number, 0);
    f.layer->FileSeek(number, position);
    EXPECT_EQ(f.layer->FileWriteBlock(number, block.segment, block.offset, 5), 0) << position;
    EXPECT_EQ(f.layer->FileStatus(number), 0) << position;
    // The failed write must not move the pointer, so the position reads back as the same negative
    // or zero number.
    EXPECT_EQ(f.layer->FilePosition(number), position) << position;
    f.fileq->CloseFile(number);
    EXPECT_EQ(f.dir.Read("OUT.TXT"), "") << position;
  }
}

TEST_F(FileWriteTest, BlockWritesReturnWhatDosWrote) {
  Memory& memory = f.test->machine.memory;
  const FarPtr block{0x0010, 0x3000};
  memory.WriteBytes(block.Linear(), std::vector<uint8_t>{'b', 'l', 'o', 'c', 'k'});
  FileNumber number = f.MustOpen("OUT.BIN", "CW");
  f.layer->FileSetStatus(number, 42);
  EXPECT_EQ(f.layer->FileWriteBlock(number, block.segment, block.offset, 5), 5);
  f.disk.SetRoom(2);
  EXPECT_EQ(f.layer->FileWriteBlock(number, block.segment, block.offset, 5), 2);
  // A short block write is the caller's to notice; the status keeps its value.
  EXPECT_EQ(f.layer->FileStatus(number), 42);
  f.fileq->CloseFile(number);
  EXPECT_EQ(f.dir.Read("OUT.BIN"), "blockbl");
}

// Without a buffer, reads and writes move one shared DOS pointer. Reading 4 bytes puts the write
// at offset 4, its 2 bytes bring the position to 7, and the next read gets the 4 bytes left of the
// 10 asked for.
TEST_F(FileWriteTest, ReadAndWriteWithoutABuffer) {
  f.dir.Write("RW.TXT", "0123456789");
  FileNumber number = f.MustOpen("RW.TXT", "RW");
  EXPECT_EQ(f.layer->FileReadText(number, 4), "0123");
  f.layer->FileWriteText(number, "ab");
  EXPECT_EQ(f.layer->FilePosition(number), 7);
  EXPECT_EQ(f.layer->FileReadText(number, 10), "6789");
  f.fileq->CloseFile(number);
  EXPECT_EQ(f.dir.Read("RW.TXT"), "0123ab6789");
}

// From DOS 4.0 on, the commit is a single call. Older versions, 3.30 included, duplicate the
// handle and close the duplicate, which makes DOS bring the file up to date on disk while the
// original stays open.
TEST_F(FileWriteTest, CommitPaths) {
  struct Case {
    uint8_t major, minor;
    bool function68;
  } cases[] = {{2, 11, false}, {3, 30, false}, {4, 0, true}, {5, 0, true}};
  for (const Case& c : cases) {
    f.Rebuild(c.major, c.minor);
    f.Initialise();
    FileNumber number = f.MustOpen("C.TXT", "CW");
    f.layer->FileWriteLine(number, "data");
    f.dosCalls.RecordCalls(true);
    f.layer->FileCommit(number);
    const auto& log = f.dosCalls.callLog();
    if (c.function68) {
      ASSERT_EQ(log.size(), 1u);
      EXPECT_EQ(log[0].function, dos_function::kCommit);
    } else {
      ASSERT_EQ(log.size(), 2u);
      EXPECT_EQ(log[0].function, dos_function::kDuplicate);
      EXPECT_EQ(log[1].function, dos_function::kClose);
      // Closing the slot's own handle here would end the file instead of committing it.
      EXPECT_NE(log[1].handle, f.layer->slot(number).handle);
    }
    EXPECT_EQ(f.layer->FileStatus(number), 0);
    EXPECT_TRUE(f.dos->IsOpen(f.layer->slot(number).handle));
  }
}

TEST_F(FileWriteTest, CommitRecordsAFailure) {
  f.Rebuild(3, 30);
  f.Initialise();
  FileNumber number = f.MustOpen("C.TXT", "CW");
  // DOS has no handle left for the duplicate.
  f.dir.Write("D.TXT", "d");
  // With C.TXT this makes 15 open files, which together with the five standard handles fill the
  // usual DOS table of 20. Version 3.30 is chosen because its commit needs one handle more.
  for (int i = 0; i < 14; ++i) f.MustOpen("D.TXT", "R");
  f.layer->FileCommit(number);
  EXPECT_EQ(f.layer->FileStatus(number), dos_error::kTooManyOpenFiles);
}

}  // namespace
}  // namespace varlisk
