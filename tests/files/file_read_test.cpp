/*
 * Exercises reading through the file layer by line, by text of a given length and by block, with
 * and without a read buffer. A test puts content into the fixture's directory, opens it and drives
 * the numbered slot through f.layer, while f.fileq answers for the end of file on the same number.
 * Results are checked against the slot's status, its one-based position and the calls that reached
 * DOS. Reads share state in the slot, namely the bytes still buffered and a CR waiting for its
 * successor, so the order of calls within a test matters.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files/file_layer.h"
#include "files/fileq.h"
#include "tests/support/files/files_fixture.h"

namespace varlisk {
namespace {

using testing::FilesFixture;

class FileReadTest : public ::testing::Test {
 protected:
  FileReadTest() {
    f.Initialise();
    // Room in DOS memory for the read buffers that FileOpen takes.
    f.test->machine.ResizeHeap(-65536);
  }

  // Writes the file and opens it in one step. Both out values start at -1, so an open that leaves
  // the status untouched fails the check here instead of passing as success. The check does not
  // end the test, which goes on with whatever number it got.
  FileNumber OpenWith(const std::string& content, uint16_t flags, uint16_t bufferSize,
                      const std::string& name = "IN.TXT") {
    f.dir.Write(name, content);
    FileNumber number = -1;
    StatusCode status = -1;
    f.layer->FileOpen(name, flags, bufferSize, number, status);
    EXPECT_EQ(status, 0);
    return number;
  }

  int32_t DosPointer(FileNumber number) {
    // Origin 1 is the current position, so a move of 0 bytes reports the DOS pointer and leaves it
    // where it is. The value counts from zero and runs ahead of FilePosition while bytes wait in
    // the buffer.
    return static_cast<int32_t>(f.dos->Seek(f.layer->slot(number).handle, 0, 1).value);
  }

  FilesFixture f;
};

std::string Repeat(char c, size_t n) {
  return std::string(n, c);
}

// Only the pair CR LF ends a line; a lone CR or LF is text. A CR is therefore held back until the
// next byte shows which it is: in CR CR LF the second CR makes the first one text, and the LF then
// completes the line end, which leaves a line of one CR. A line also stops at 255 bytes without
// looking further, so 255 letters followed by CR LF give the letters and then an empty line.
TEST_F(FileReadTest, TextLinesAtEveryBufferSize) {
  struct Case {
    std::string content;
    std::vector<std::string> lines;  // what successive FileReadLine calls give
    std::vector<int16_t> atEnd;      // AtEndOfFile after each
  } cases[] = {
      {"AB\r\nCD\rE\n", {"AB", "CD\rE\n", ""}, {0, -1, -1}},
      {"AB\r", {"AB", ""}, {-1, -1}},  // a last CR is taken and never stored
      {"\x1A\nX", {"\x1A\nX"}, {-1}},
      {"\r\r\n", {"\r"}, {-1}},
      {"A\rB", {"A\rB"}, {-1}},
      {"A\n\rB\r\n", {"A\n\rB"}, {-1}},
      {"\r\n\r\n", {"", ""}, {0, -1}},
      {"", {""}, {-1}},
      {Repeat('a', 300) + "\r\nZ", {Repeat('a', 255), Repeat('a', 45), "Z"}, {0, 0, -1}},
      {Repeat('b', 255) + "\r\nZ", {Repeat('b', 255), "", "Z"}, {0, 0, -1}},
      {Repeat('c', 255) + "\rZ\r\n", {Repeat('c', 255), "\rZ"}, {0, -1}},
      {Repeat('d', 510) + "\r\n", {Repeat('d', 255), Repeat('d', 255), ""}, {0, 0, -1}},
  };
  // At size 1 a CR and its LF always come from different fills. At 512 each case fits in one fill,
  // the longest being 510 letters plus CR LF. The lines and the end of file must not depend on
  // which it is.
  for (const uint16_t bufferSize : {1, 2, 3, 7, 512}) {
    for (const Case& c : cases) {
      const FileNumber number = OpenWith(c.content, FILE_READ | FILE_TEXT, bufferSize);
      FileNumber byReference = number;
      for (size_t i = 0; i < c.lines.size(); ++i) {
        EXPECT_EQ(f.layer->FileReadLine(number), c.lines[i])
            << "buffer " << bufferSize << ", line " << i << " of "
            << ::testing::PrintToString(c.content);
        EXPECT_EQ(f.fileq->AtEndOfFile(byReference), c.atEnd[i]) << "buffer " << bufferSize;
      }
      EXPECT_EQ(f.layer->FileStatus(number), 0);
      f.layer->FileClose(number);
    }
  }
}

// Each line takes 98 + 2 bytes, 2000 in all, so three full fills leave 464 bytes for the fourth,
// which still asks DOS for 512.
TEST_F(FileReadTest, EachBufferFillIsOneDosRead) {
  std::string content;
  for (int i = 0; i < 20; ++i) content += Repeat(static_cast<char>('A' + i), 98) + "\r\n";
  const FileNumber number = OpenWith(content, FILE_READ | FILE_TEXT, 512);
  f.dosCalls.RecordCalls(true);
  int lines = 0;
  FileNumber byReference = number;
  while (!f.fileq->AtEndOfFile(byReference)) {
    EXPECT_EQ(f.layer->FileReadLine(number), Repeat(static_cast<char>('A' + lines), 98));
    ++lines;
  }
  EXPECT_EQ(lines, 20);
  std::vector<DosFileCall> reads;
  for (const DosFileCall& call : f.dosCalls.callLog()) {
    if (call.function == dos_function::kRead) reads.push_back(call);
  }
  // Four fills of 2000 bytes; the end of the file never needed a fifth.
  ASSERT_EQ(reads.size(), 4u);
  for (const DosFileCall& read : reads) EXPECT_EQ(read.count, 512);
  // Asking for a line past the end is what brings the fifth read, and it finds nothing.
  EXPECT_EQ(f.layer->FileReadLine(number), "");
  EXPECT_EQ(f.dosCalls.calls(dos_function::kRead), 5u);
}

// Each combination opens without an error and is refused only when a line is asked for. The
// refusal takes no bytes, so the position stays at 1.
TEST_F(FileReadTest, LineReadingNeedsABufferAndTextMode) {
  struct Case {
    uint16_t flags, bufferSize;
  } cases[] = {{FILE_READ, 0}, {FILE_READ, 100}, {FILE_READ | FILE_TEXT, 0}};
  for (const Case& c : cases) {
    const FileNumber number = OpenWith("line\r\n", c.flags, c.bufferSize);
    EXPECT_EQ(f.layer->FileReadLine(number), "");
    EXPECT_EQ(f.layer->FileStatus(number), file_status::kWrongMode);
    EXPECT_EQ(f.layer->FilePosition(number), 1);
  }
}

TEST_F(FileReadTest, UnbufferedTextFilesRefuseTextAndBlockReads) {
  const FileNumber number = OpenWith("abc", FILE_READ | FILE_TEXT, 0);
  EXPECT_EQ(f.layer->FileReadText(number, 3), "");
  EXPECT_EQ(f.layer->FileStatus(number), file_status::kWrongMode);
  // Cleared so that the last check proves that the block read records the error itself as well as
  // returning it.
  f.layer->FileSetStatus(number, 0);
  EXPECT_EQ(f.layer->FileReadBlock(number, 0x3000, 0, 3), file_status::kWrongMode);
  EXPECT_EQ(f.layer->FileStatus(number), file_status::kWrongMode);
}

// In text mode a block read ends at CR LF as a line does: of the 100 bytes asked for, the first
// call stores A and B, drops the pair and returns 2, and the next call starts at C. In binary mode
// all six bytes arrive in one call although the buffer holds 4, so a single read can span fills.
TEST_F(FileReadTest, BlockReadsThroughTheBufferFollowTextRules) {
  Memory& memory = f.test->machine.memory;
  const FarPtr block{0x0100, 0x3000};
  const FileNumber text = OpenWith("AB\r\nCD", FILE_READ | FILE_TEXT, 4);
  EXPECT_EQ(f.layer->FileReadBlock(text, block.segment, block.offset, 100), 2);
  EXPECT_EQ(memory.Bytes(block.Linear(), 2), (std::vector<uint8_t>{'A', 'B'}));
  EXPECT_EQ(f.layer->FileReadBlock(text, block.segment, block.offset, 100), 2);
  EXPECT_EQ(memory.Bytes(block.Linear(), 2), (std::vector<uint8_t>{'C', 'D'}));
  EXPECT_EQ(f.layer->FileReadBlock(text, block.segment, block.offset, 100), 0);

  const FileNumber binary = OpenWith("AB\r\nCD", FILE_READ, 4);
  EXPECT_EQ(f.layer->FileReadBlock(binary, block.segment, block.offset, 100), 6);
  EXPECT_EQ(memory.Bytes(block.Linear(), 6), (std::vector<uint8_t>{'A', 'B', 13, 10, 'C', 'D'}));

  const FileNumber direct = OpenWith("direct", FILE_READ, 0);
  EXPECT_EQ(f.layer->FileReadBlock(direct, block.segment, block.offset, 4), 4);
  EXPECT_EQ(memory.Bytes(block.Linear(), 4), (std::vector<uint8_t>{'d', 'i', 'r', 'e'}));
}

TEST_F(FileReadTest, CountsOfZeroAndInvalidNumbersMoveNothing) {
  const FileNumber buffered = OpenWith("abc", FILE_READ, 16);
  const FileNumber direct = OpenWith("abc", FILE_READ | FILE_WRITE, 0, "RW.TXT");
  f.dosCalls.RecordCalls(true);
  for (FileNumber number : {buffered, direct}) {
    EXPECT_EQ(f.layer->FileReadBlock(number, 0x3000, 0, 0), 0);
    // The buffered slot would refuse a write of real length with kWrongMode, but a count of zero
    // gives 0 and leaves the status alone.
    EXPECT_EQ(f.layer->FileWriteBlock(number, 0x3000, 0, 0), 0);
    EXPECT_EQ(f.layer->FileReadText(number, 0), "");
    EXPECT_EQ(f.layer->FileStatus(number), 0);
  }
  for (FileNumber invalid : {FileNumber{-1}, FileNumber{49}, FileNumber{50}}) {
    EXPECT_EQ(f.layer->FileReadBlock(invalid, 0x3000, 0, 5), file_status::kNotOpen);
    EXPECT_EQ(f.layer->FileWriteBlock(invalid, 0x3000, 0, 5), file_status::kNotOpen);
    EXPECT_EQ(f.layer->FileReadText(invalid, 5), "");
    EXPECT_EQ(f.layer->FileReadLine(invalid), "");
    EXPECT_EQ(f.layer->FilePosition(invalid), 1);
    EXPECT_EQ(f.layer->FileSize(invalid), 0);
    // A number that names no open file counts as at its end, so a reading loop stops.
    EXPECT_EQ(f.fileq->AtEndOfFile(invalid), kTrue);
  }
  EXPECT_TRUE(f.dosCalls.callLog().empty());
}

TEST_F(FileReadTest, TextReadsHoldAtMost255Bytes) {
  const std::string content = Repeat('x', 300) + Repeat('y', 300);
  for (const uint16_t bufferSize : {0, 512}) {
    const FileNumber number = OpenWith(content, FILE_READ, bufferSize);
    EXPECT_EQ(f.layer->FileReadText(number, 300), Repeat('x', 255));
    // This read starts at byte 256, so its 255 bytes are the last 45 of x and 210 of y. The 510
    // bytes taken so far put the one-based position at 511.
    EXPECT_EQ(f.layer->FileReadText(number, 0xFFFF), Repeat('x', 45) + Repeat('y', 210));
    EXPECT_EQ(f.layer->FilePosition(number), 511);
    EXPECT_EQ(f.layer->resultText(), Repeat('x', 45) + Repeat('y', 210));
  }
}

// The position is the DOS pointer less the unread bytes in the buffer, plus one. After 10 bytes of
// a 512-byte fill that is 512 - 502 + 1 = 11; for the 100-byte file the fill is short, and 100 -
// 90 + 1 gives 11 again.
TEST_F(FileReadTest, PositionsCountFromOneAndLagDosByTheBuffer) {
  std::string content;
  for (int i = 0; i < 1000; ++i) content += static_cast<char>('A' + i % 26);
  const FileNumber number = OpenWith(content, FILE_READ, 512);
  EXPECT_EQ(f.layer->FilePosition(number), 1);
  EXPECT_EQ(f.layer->FileReadText(number, 10), content.substr(0, 10));
  EXPECT_EQ(f.layer->FilePosition(number), 11);
  EXPECT_EQ(DosPointer(number), 512);
  EXPECT_EQ(f.layer->FileSize(number), 1000);
  EXPECT_EQ(f.layer->FilePosition(number), 11);
  EXPECT_EQ(f.layer->FileReadText(number, 3), content.substr(10, 3));

  // Byte 501 still lies within the first fill, yet the seek empties the buffer rather than moving
  // inside it.
  int32_t position = 501;
  f.layer->FileSeek(number, position);
  EXPECT_EQ(f.layer->slot(number).bufferedCount, 0);
  EXPECT_EQ(f.layer->FilePosition(number), 501);
  EXPECT_EQ(f.layer->FileReadText(number, 5), content.substr(500, 5));
  position = 1;
  f.layer->FileSeek(number, position);
  EXPECT_EQ(f.layer->FilePosition(number), 1);
  EXPECT_EQ(f.layer->FileReadText(number, 2), "AB");

  const FileNumber shortFile = OpenWith(content.substr(0, 100), FILE_READ, 512);
  EXPECT_EQ(f.layer->FileReadText(shortFile, 10), content.substr(0, 10));
  EXPECT_EQ(DosPointer(shortFile), 100);
  EXPECT_EQ(f.layer->FilePosition(shortFile), 11);
}

TEST_F(FileReadTest, PendingCarriageReturnLivesUntilTheNextReadOrSeek) {
  // A CR at the end of the file waits for the byte after it; the file grows meanwhile.
  FileNumber number = OpenWith("AB\r", FILE_READ | FILE_TEXT, 512);
  EXPECT_EQ(f.layer->FileReadLine(number), "AB");
  EXPECT_EQ(f.layer->slot(number).crPending, 1);
  f.dir.Write("IN.TXT", "AB\r\nX");
  EXPECT_EQ(f.layer->FileReadLine(number), "");
  EXPECT_EQ(f.layer->FileReadLine(number), "X");
  f.layer->FileClose(number);

  number = OpenWith("AB\r", FILE_READ | FILE_TEXT, 512);
  EXPECT_EQ(f.layer->FileReadLine(number), "AB");
  f.dir.Write("IN.TXT", "AB\r\nX");
  // Position 4 is the LF, at offset 3. The seek discards the waiting CR, so the LF has nothing to
  // pair with and comes back as text, whereas above it ended an empty line.
  int32_t position = 4;
  f.layer->FileSeek(number, position);
  EXPECT_EQ(f.layer->slot(number).crPending, 0);
  EXPECT_EQ(f.layer->FileReadLine(number), "\nX");
}

TEST_F(FileReadTest, AtEndOfFileAfterTheLastByte) {
  struct Case {
    std::string content;
    std::string mode;
    int reads;  // FileReadText calls of 4 bytes before the end
  } cases[] = {{"", "R", 0}, {"abcd", "R", 1}, {"abcdefgh", "RT", 2}, {"ab\r\n", "RT", 1}};
  for (const Case& c : cases) {
    f.dir.Write("E.TXT", c.content);
    FileNumber number = f.MustOpen("E.TXT", c.mode, 64);
    for (int i = 0; i < c.reads; ++i) {
      // Checked before each read as well as after the last, so the end must show exactly when the
      // final byte is taken. An empty file is at its end before any read.
      EXPECT_EQ(f.fileq->AtEndOfFile(number), kFalse) << c.content;
      f.layer->FileReadText(number, 4);
    }
    EXPECT_EQ(f.fileq->AtEndOfFile(number), kTrue) << c.content;
    f.fileq->CloseFile(number);
  }
}

}  // namespace
}  // namespace varlisk
