/*
 * Checks how files are opened, closed and counted, from the mode letters down to the DOS calls
 * that result. Most tests open through fileq, which turns letters into a flag word and buffer size
 * for the layer; some call the layer directly to reach flags that fileq would refuse. A refused
 * open is held to the same rule throughout: the caller's number stays as it was, and slots, DOS
 * handles and memory are not used up. The DOS call log and the free-memory figures are the
 * evidence, so they are taken or cleared just before the step under test.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files/file_layer.h"
#include "files/fileq.h"
#include "tests/support/files/faulty_disk.h"
#include "tests/support/files/files_fixture.h"

namespace varlisk {
namespace {

using host::FileFault;
using testing::FaultyDisk;
using testing::FilesFixture;

// R, W, C and T add 1, 2, 4 and 8, in either case and any order; other letters and repeats add
// nothing. C brings W with it unless R is there: "C" gives 6 but "RC" gives 5. T together with R
// and no size means 512 bytes. A buffer on a writer is refused, and "RWT" would get one, while
// "CTW" has no R and so passes with none.
TEST(ModeLetters, FlagWordAndBufferSize) {
  struct Case {
    Text mode;
    int16_t size;
    bool accepted;
    uint16_t flags;
    uint16_t bufferSize;
    bool append;
  } cases[] = {
      {"CW", 0, true, 6, 0, false},    {"WA", 0, true, 2, 0, true},
      {"R", 0, true, 1, 0, false},     {"R", 100, true, 1, 100, false},
      {"RT", 0, true, 9, 512, false},  {"RT", 64, true, 9, 64, false},
      {"RW", 0, true, 3, 0, false},    {"RC", 0, true, 5, 0, false},
      {"C", 0, true, 6, 0, false},     {"rt", 0, true, 9, 512, false},
      {"t-r", 0, true, 9, 512, false}, {"RRRR", 7, true, 1, 7, false},
      {"CTW", 0, true, 14, 0, false},  {"XYZ", 0, true, 0, 0, false},
      {"", 0, true, 0, 0, false},      {"RWA", 0, true, 3, 0, true},
      {"RW", 512, false, 0, 0, false}, {"RWT", 0, false, 0, 0, false},
      {"W", 1, false, 0, 0, false},    {"R", -1, false, 0, 0, false},
      {"RWT", 64, false, 0, 0, false},
  };
  for (const Case& c : cases) {
    OpenRequest request;
    ASSERT_EQ(TranslateModeLetters(c.mode, c.size, request), c.accepted) << c.mode << " " << c.size;
    // A refused request has no defined contents to compare.
    if (!c.accepted) continue;
    EXPECT_EQ(request.flags, c.flags) << c.mode;
    EXPECT_EQ(request.bufferSize, c.bufferSize) << c.mode;
    EXPECT_EQ(request.append, c.append) << c.mode;
  }
}

// The fixture does not call Initialise itself, so a test can first pick another DOS version, make
// an allocation fail, or open a file before the handle count is set.
class FileOpenTest : public ::testing::Test {
 protected:
  FilesFixture f;
  Machine& machine() { return f.test->machine; }
  uint32_t HeapBytes() { return machine().heap.HeapBytes(); }
};

TEST_F(FileOpenTest, OpenFileRefusalsOpenNothing) {
  f.Initialise();
  f.dir.Write("EXIST.TXT", "kept");
  const uint32_t heap = HeapBytes();
  struct Case {
    Text name, mode;
    int16_t size;
    StatusCode entry;
    StatusCode status;
  } cases[] = {
      {"NEW.TXT", "CW", 0, 5, 5},      // a status already set: nothing happens
      {"NEW.TXT", "CW", -1, 0, 1},     // negative buffer size
      {"EXIST.TXT", "RW", 512, 0, 1},  // a buffered writer
      {"EXIST.TXT", "RWT", 0, 0, 1},   // a text writer
      {"EXIST.TXT", "XQ", 0, 0, 12},   // neither R, W nor C: access code 3
      {"MISSING.TXT", "WA", 0, 0, 2},  // nothing to append to
      {"NODIR\\A.TXT", "R", 0, 0, 3},  // no such directory
      {"EXIST.TXT", "CW", 0, 7, 7},    // nonzero on entry, even for a good request
  };
  for (const Case& c : cases) {
    // A number no open here would give, so that any write to it shows.
    FileNumber number = 33;
    StatusCode status = c.entry;
    int16_t size = c.size;
    // The status goes in as well as out: a nonzero one on entry comes back unchanged and the open
    // is skipped.
    f.fileq->OpenFile(c.name, c.mode, size, number, status);
    EXPECT_EQ(status, c.status) << c.name << " " << c.mode;
    EXPECT_EQ(number, 33);
    EXPECT_EQ(HeapBytes(), heap);
  }
  // NEW.TXT was not made by either refused create, and EXIST.TXT was not cut by the CW row that
  // came in with status 7.
  EXPECT_EQ(f.dir.Names(), std::vector<std::string>{"EXIST.TXT"});
  EXPECT_EQ(f.dir.Read("EXIST.TXT"), "kept");
  for (FileNumber n = 0; n < kFileSlotCount; ++n) EXPECT_FALSE(f.layer->slot(n).inUse());
}

TEST_F(FileOpenTest, CreateCutsAndAppendGoesAfterTheLastByte) {
  f.Initialise();
  f.dir.Write("VARGET.BAT", "old line\r\n");
  FileNumber number = f.MustOpen("VARGET.BAT", "CW");
  // The cut happens at the open, before anything is written.
  EXPECT_EQ(f.dir.Read("VARGET.BAT"), "");
  f.layer->FileWriteLine(number, "first");
  f.fileq->CloseFile(number);
  // The lower-case name reaches the same file.
  number = f.MustOpen("varget.bat", "WA");
  f.layer->FileWriteLine(number, "second");
  f.fileq->CloseFile(number);
  EXPECT_EQ(f.dir.Read("VARGET.BAT"), "first\r\nsecond\r\n");
}

TEST_F(FileOpenTest, AppendWithoutTheSizeOpensNothing) {
  f.Initialise();
  // The size query is the one request to the disk after the open.
  struct Case {
    // A critical error is reported as 19 plus its DOS code: drive not ready is 2 and gives 21,
    // general failure is 12 and gives 31.
    FileFault fault;
    StatusCode status;
  } cases[] = {
      {FileFault::kNoMedium, 19 + critical_error::kDriveNotReady},
      {FileFault::kDeviceError, 19 + critical_error::kGeneralFailure},
  };
  for (const Case& c : cases) {
    f.dir.Write("VARGET.BAT", "old line\r\n");
    const uint32_t dosFree = machine().dosMemory.FreeParagraphs();
    const uint32_t heap = HeapBytes();
    f.disk.Fail(FaultyDisk::Call::kSize, c.fault);
    FileNumber number = 33;
    EXPECT_EQ(f.Open("VARGET.BAT", "WA", 0, number), c.status);
    EXPECT_EQ(number, 33);
    for (FileNumber n = 0; n < kFileSlotCount; ++n) EXPECT_FALSE(f.layer->slot(n).inUse()) << n;
    for (uint16_t handle = 5; handle < f.dos->handleTableSize(); ++handle) {
      EXPECT_FALSE(f.dos->IsOpen(handle)) << " handle " << handle;
    }
    EXPECT_EQ(machine().dosMemory.FreeParagraphs(), dosFree);
    EXPECT_EQ(HeapBytes(), heap);
    // Slot 0 is the one this open would have taken. Had it stayed in use without the position
    // moved to the end, this line would land on top of the old contents.
    f.layer->FileWriteLine(0, "second");
    EXPECT_EQ(f.dir.Read("VARGET.BAT"), "old line\r\n");
  }
}

TEST_F(FileOpenTest, WhatAnotherProgramAddsCountsAtOnce) {
  // A child, or a program beside this one, appends to a file the layer has open: the size, the
  // end of the file and an append by size + 1 all see its bytes.
  f.Initialise();
  f.dir.Write("LOG.TXT", "mine one\r\n");
  FileNumber reader = f.MustOpen("LOG.TXT", "R", 64);
  EXPECT_EQ(f.layer->FileReadText(reader, 20), "mine one\r\n");
  EXPECT_EQ(f.fileq->AtEndOfFile(reader), kTrue);
  // The file grows from 10 to 17 bytes, and the end found just before must not be remembered. The
  // added text stops between CR and LF, so the line end is completed only by the next append.
  f.dir.Append("LOG.TXT", "theirs\r");
  EXPECT_EQ(f.layer->FileSize(reader), 17);
  EXPECT_EQ(f.fileq->AtEndOfFile(reader), kFalse);
  EXPECT_EQ(f.layer->FileReadText(reader, 20), "theirs\r");
  EXPECT_EQ(f.fileq->AtEndOfFile(reader), kTrue);
  EXPECT_EQ(f.layer->FileStatus(reader), 0);
  f.fileq->CloseFile(reader);

  const FileNumber writer = f.MustOpen("LOG.TXT", "RW");
  EXPECT_EQ(f.layer->FileSize(writer), 17);
  f.dir.Append("LOG.TXT", "\ntheirs too\r\n");
  EXPECT_EQ(f.layer->FileSize(writer), 30);
  // Positions count from 1, so with 30 bytes in the file the place after the last one is 31. A
  // size remembered from the earlier query would give 18 and overwrite the other program's text.
  const int32_t afterLast = f.layer->FileSize(writer) + 1;
  f.layer->FileSeek(writer, afterLast);
  f.layer->FileWriteLine(writer, "mine two");
  EXPECT_EQ(f.layer->FileStatus(writer), 0);
  f.fileq->CloseAllFiles();
  EXPECT_EQ(f.dir.Read("LOG.TXT"), "mine one\r\ntheirs\r\ntheirs too\r\nmine two\r\n");
}

TEST_F(FileOpenTest, AReaderHoldingBytesIsNotAtTheEndWhenTheFileIsCut) {
  // Another program cuts the file under a reader: what the reader's buffer still holds comes
  // out first, and only then is it at the end.
  f.Initialise();
  f.dir.Write("CUT.TXT", "one\r\ntwo\r\n");
  FileNumber reader = f.MustOpen("CUT.TXT", "RT");
  // The first line read fills the 512-byte buffer with the whole ten-byte file, so "two" is in
  // memory before the cut.
  EXPECT_EQ(f.layer->FileReadLine(reader), "one");
  f.dir.Write("CUT.TXT", "");
  EXPECT_EQ(f.layer->FileSize(reader), 0);
  // The size on disk is already 0 here, so the answer cannot come from comparing it with the
  // position alone; the unread bytes in the buffer count too.
  EXPECT_EQ(f.fileq->AtEndOfFile(reader), kFalse);
  EXPECT_EQ(f.layer->FileReadLine(reader), "two");
  EXPECT_EQ(f.fileq->AtEndOfFile(reader), kTrue);
  // Reading on at the end gives an empty text and is no error.
  EXPECT_EQ(f.layer->FileReadLine(reader), "");
  EXPECT_EQ(f.layer->FileStatus(reader), 0);
}

TEST_F(FileOpenTest, TheSizeIsOneRequestToTheDisk) {
  f.Initialise();
  f.dir.Write("S.TXT", "0123456789");
  const FileNumber number = f.MustOpen("S.TXT", "R");
  // Away from both ends, so that a size found by moving the file pointer would show in the
  // position.
  f.layer->FileSeek(number, 4);
  const uint64_t sizes = f.disk.calls(FaultyDisk::Call::kSize);
  const uint64_t seeks = f.disk.calls(FaultyDisk::Call::kSeek);
  EXPECT_EQ(f.layer->FileSize(number), 10);
  EXPECT_EQ(f.disk.calls(FaultyDisk::Call::kSize), sizes + 1);
  EXPECT_EQ(f.disk.calls(FaultyDisk::Call::kSeek), seeks);
  EXPECT_EQ(f.layer->FilePosition(number), 4);
}

TEST_F(FileOpenTest, HeapGoesToDosAroundTheOpenAndComesBack) {
  f.Initialise();
  f.dir.Write("A.TXT", "a");
  const uint32_t heap = HeapBytes();
  const uint32_t dosFree = machine().dosMemory.FreeParagraphs();
  FileNumber number = f.MustOpen("A.TXT", "RT");
  // The 512-byte buffer (33 paragraphs) stays with DOS; everything else came back.
  EXPECT_EQ(f.layer->slot(number).bufferSize, 512);
  EXPECT_EQ(machine().dosMemory.BlockParagraphs(f.layer->slot(number).bufferSegment), 33);
  // 33 paragraphs are 528 bytes, and the block's own DOS header takes 16 more, so the heap is 544
  // bytes smaller while the file is open.
  EXPECT_EQ(HeapBytes(), heap - 33 * 16 - 16);
  f.fileq->CloseFile(number);
  EXPECT_EQ(HeapBytes(), heap);
  EXPECT_EQ(machine().dosMemory.FreeParagraphs(), dosFree);
  EXPECT_TRUE(machine().dosMemory.ChainIntact());
}

// The high digit is the major version; the low digit is 0 for 3.0 and 3.10 and 1 for 3.20 and
// 3.30.
TEST_F(FileOpenTest, VersionByteAndOpenPaths) {
  struct Case {
    uint8_t major, minor;
    uint8_t versionByte;
    bool dos3Path;
  } cases[] = {
      {2, 11, 0x20, false}, {3, 0, 0x30, true}, {3, 10, 0x30, true}, {3, 20, 0x31, true},
      {3, 30, 0x31, true},  {4, 0, 0x40, true}, {5, 0, 0x50, true},
  };
  for (const Case& c : cases) {
    f.Rebuild(c.major, c.minor);
    f.Initialise();
    EXPECT_EQ(f.layer->state().dosVersion, c.versionByte);
    f.dosCalls.RecordCalls(true);
    FileNumber number = -1;
    StatusCode status = 0;
    f.layer->FileOpen("OUT.TXT", FILE_CREATE | FILE_WRITE, 0, number, status);
    ASSERT_EQ(status, 0);
    // A reference to the live log: after it is cleared below, the same name shows the calls of the
    // second open.
    const auto& log = f.dosCalls.callLog();
    // DOS's create call has no room for a sharing mode, so from DOS 3 on the new file is closed
    // and opened again with one.
    if (c.dos3Path) {
      ASSERT_EQ(log.size(), 3u);
      EXPECT_EQ(log[0].function, dos_function::kCreate);
      EXPECT_EQ(log[1].function, dos_function::kClose);
      EXPECT_EQ(log[2].function, dos_function::kOpen);
      EXPECT_EQ(log[2].al, 0xA1);  // write, deny-write, no-inherit
    } else {
      // The create call's read-write handle is kept.
      ASSERT_EQ(log.size(), 1u);
      EXPECT_EQ(log[0].function, dos_function::kCreate);
      EXPECT_EQ(log[0].count, 0);  // attribute: a normal file
    }
    f.dosCalls.ClearCallLog();
    FileNumber reader = -1;
    f.layer->FileOpen("OUT.TXT", FILE_READ, 0, reader, status);
    // Under DOS 3 the writer's deny-write keeps a second open out.
    EXPECT_EQ(status, c.dos3Path ? dos_error::kSharingViolation : 0);
    ASSERT_FALSE(log.empty());
    // 0x80 is no-inherit and 0x20 deny-write; read access adds 0. Under DOS 2 the deny-write bit
    // is left out.
    EXPECT_EQ(log.back().al, c.dos3Path ? 0xA0 : 0x80);
  }
}

// Without Initialise the layer has not learned the version, and the open does not ask for it: one
// call is logged. The commit then takes the older way, duplicating the handle and closing the
// copy, even if the machine runs a later DOS.
TEST_F(FileOpenTest, BeforeAnyHandleCountDosCountsAsVersionTwo) {
  f.dosCalls.RecordCalls(true);
  FileNumber number = -1;
  StatusCode status = 0;
  f.dir.Write("IN.TXT", "x");
  f.layer->FileOpen("IN.TXT", FILE_READ | FILE_WRITE, 0, number, status);
  ASSERT_EQ(status, 0);
  ASSERT_EQ(f.dosCalls.callLog().size(), 1u);
  EXPECT_EQ(f.dosCalls.callLog()[0].al, 0x82);  // read and write, no sharing bits
  f.layer->FileCommit(number);
  EXPECT_EQ(f.dosCalls.calls(dos_function::kCommit), 0u);
  EXPECT_EQ(f.dosCalls.calls(dos_function::kDuplicate), 1u);
}

// Up to 15 files need no larger table, so the request succeeds without one. Above that DOS gets
// the count plus its 5 standard handles, raised to an odd number: 16 gives 21, but 21 gives 26 and
// so 27. More than 50, or more than 15 on 3.30 and below, is status 4.
TEST_F(FileOpenTest, HandleCountRequests) {
  struct Case {
    uint8_t major, minor;
    int16_t count;
    StatusCode status;
    int dosEntries;  // what 67h was asked for; 0: not called
  } cases[] = {
      {5, 0, 15, 0, 0},  {5, 0, 0, 0, 0},   {5, 0, -3, 0, 0},  {5, 0, 51, 4, 0},
      {3, 30, 16, 4, 0}, {3, 30, 50, 4, 0}, {4, 0, 16, 0, 21}, {4, 0, 20, 0, 25},
      {4, 0, 21, 0, 27}, {5, 0, 50, 0, 55}, {2, 11, 20, 4, 0},
  };
  for (const Case& c : cases) {
    f.Rebuild(c.major, c.minor);
    const uint32_t heap = HeapBytes();
    f.dosCalls.RecordCalls(true);
    int16_t count = c.count;
    StatusCode status = -1;
    f.fileq->SetHandleCount(count, status);
    EXPECT_EQ(status, c.status) << int{c.major} << "." << int{c.minor} << " " << c.count;
    const auto& log = f.dosCalls.callLog();
    ASSERT_GE(log.size(), 1u);
    EXPECT_EQ(log[0].function, dos_function::kGetVersion);
    if (c.dosEntries == 0) {
      EXPECT_EQ(log.size(), 1u);
      EXPECT_EQ(HeapBytes(), heap);
    } else {
      // The heap gives up 10 bytes for each file asked for, rounded up to whole paragraphs: 20
      // files are 200 bytes, so 208; 50 are 500, so 512.
      ASSERT_EQ(log.size(), 2u);
      EXPECT_EQ(log[1].handle, c.dosEntries);
      EXPECT_EQ(f.dos->handleTableSize(), c.dosEntries);
      // DOS puts the table at the front of the room handed over, so the heap cannot grow
      // back past it.
      EXPECT_EQ(HeapBytes(), heap - (10 * c.count + 15) / 16 * 16);
      EXPECT_TRUE(machine().dosMemory.ChainIntact());
    }
  }
}

TEST_F(FileOpenTest, HandleCountWithoutMemoryForTheTable) {
  // The refusal meets a count above 15, since a smaller one asks for no table and would succeed.
  machine().dosMemory.RefuseAllocations(1);
  int16_t count = 30;
  StatusCode status = 0;
  f.fileq->SetHandleCount(count, status);
  EXPECT_EQ(status, dos_error::kNotEnoughMemory);
}

TEST_F(FileOpenTest, DosRunsOutOfHandlesAtTheSixteenthFile) {
  f.Initialise();
  f.dir.Write("A.TXT", "a");
  // A table of 20 entries less the 5 standard handles leaves 15. The layer still has free slots,
  // so the refusal comes from DOS.
  for (int i = 0; i < 15; ++i) f.MustOpen("A.TXT", "R");
  FileNumber number = -1;
  EXPECT_EQ(f.Open("A.TXT", "R", 0, number), dos_error::kTooManyOpenFiles);
}

TEST_F(FileOpenTest, WithEverySlotInUseTheFileIsLeftAloneAndRefused) {
  int16_t count = 50;
  StatusCode status = 0;
  // This gives DOS 55 entries, 5 standard ones and 50 for the slots. Without the larger count set
  // next, a further open would fail for want of a handle and never show the layer's own refusal.
  f.fileq->SetHandleCount(count, status);
  ASSERT_EQ(status, 0);
  // DOS has handles to spare once the slots are gone.
  ASSERT_EQ(f.dos->SetHandleCount(60).error, 0);
  f.dir.Write("A.TXT", "a");
  for (int i = 0; i < kFileSlotCount; ++i) EXPECT_EQ(f.MustOpen("A.TXT", "R"), i);
  f.dir.MakeDirectory("FOLDER");
  const uint32_t dosFree = machine().dosMemory.FreeParagraphs();
  struct Case {
    Text name, mode;
    int16_t size;
    StatusCode status;
    bool dosCalled;
  } cases[] = {
      // A create is refused before DOS hears of it: the file is neither made nor cut.
      {"FULL.TXT", "CW", 0, file_status::kNoSlot, false},
      {"FULL.TXT", "RC", 0, file_status::kNoSlot, false},
      {"NEW.TXT", "CW", 0, file_status::kNoSlot, false},
      // Any other open says first what DOS makes of it; one that DOS lets through is closed
      // again.
      {"MISSING.TXT", "WA", 0, dos_error::kFileNotFound, true},
      {"FULL.TXT", "T", 0, dos_error::kInvalidAccessCode, true},
      {"FOLDER", "R", 0, dos_error::kAccessDenied, true},
      {"FULL.TXT", "WA", 0, file_status::kNoSlot, true},
      {"FULL.TXT", "RT", 0, file_status::kNoSlot, true},
      {"FULL.TXT", "R", 100, file_status::kNoSlot, true},
  };
  for (const Case& c : cases) {
    f.dir.Write("FULL.TXT", "old contents");
    f.dosCalls.RecordCalls(true);
    // Clearing in each round keeps the earlier rows' calls out of the check for an empty log.
    f.dosCalls.ClearCallLog();
    FileNumber number = 77;
    EXPECT_EQ(f.Open(c.name, c.mode, c.size, number), c.status) << c.name << " " << c.mode;
    EXPECT_EQ(number, 77) << c.mode;
    EXPECT_EQ(f.dosCalls.callLog().empty(), !c.dosCalled) << c.name << " " << c.mode;
    EXPECT_EQ(f.dir.Read("FULL.TXT"), "old contents") << c.mode;
    EXPECT_FALSE(f.dir.Exists("NEW.TXT")) << c.mode;
    EXPECT_EQ(machine().dosMemory.FreeParagraphs(), dosFree) << c.mode;
    // The fifty open files hold handles 5 to 54, so 55 is what DOS would have given this open; it
    // must be closed again.
    EXPECT_FALSE(f.dos->IsOpen(55)) << c.mode;
  }
}

TEST_F(FileOpenTest, ARefusedBufferOpensNothing) {
  f.Initialise();
  f.dir.Write("A.TXT", "a");
  // Set after Initialise, so that the refusal falls on the open's buffer. The empty log below
  // shows that the buffer is asked for before DOS is asked to open the file.
  machine().dosMemory.RefuseAllocations(1);
  f.dosCalls.RecordCalls(true);
  FileNumber number = 9;
  EXPECT_EQ(f.Open("A.TXT", "R", 100, number), dos_error::kNotEnoughMemory);
  EXPECT_EQ(number, 9);
  EXPECT_TRUE(f.dosCalls.callLog().empty());
  EXPECT_FALSE(f.layer->slot(0).inUse());
}

TEST_F(FileOpenTest, AFailedOpenGivesItsBufferBack) {
  f.Initialise();
  // This leaves DOS room for the 4096-byte buffer. Without it the open could fail for lack of
  // memory and never get as far as the file name.
  machine().ResizeHeap(-8192);
  const uint32_t dosFree = machine().dosMemory.FreeParagraphs();
  FileNumber number = -1;
  StatusCode status = 0;
  f.layer->FileOpen("MISSING.TXT", FILE_READ, 4096, number, status);
  EXPECT_EQ(status, dos_error::kFileNotFound);
  EXPECT_EQ(machine().dosMemory.FreeParagraphs(), dosFree);
}

TEST_F(FileOpenTest, NamesUpToTheResultTextsSize) {
  f.Initialise();
  // The four characters of the extension count towards the limit.
  const Text longest = Text(kMaxFileNameLength - 4, 'N') + ".TXT";
  FileNumber number = -1;
  EXPECT_EQ(f.Open(longest, "CW", 0, number), 0);
  EXPECT_TRUE(f.dir.Exists(longest));
  // The result text has one byte more than the longest name, for the zero that ends it; a name one
  // longer would push that zero out, hence the refusal.
  EXPECT_EQ(f.layer->state().result.size(), kMaxFileNameLength + 1);
  EXPECT_EQ(f.layer->state().result[kMaxFileNameLength], '\0');
  FileNumber other = 12;
  EXPECT_EQ(f.Open(longest + "X", "CW", 0, other), file_status::kNameTooLong);
  EXPECT_EQ(other, 12);
}

TEST_F(FileOpenTest, ABufferSizeWithoutReadAccessMakesNoBuffer) {
  f.Initialise();
  const uint32_t dosFree = machine().dosMemory.FreeParagraphs();
  FileNumber number = -1;
  StatusCode status = 0;
  // OpenFile refuses a buffered writer with status 1; the layer, called directly, accepts the
  // flags and drops the buffer size.
  f.layer->FileOpen("W.TXT", FILE_CREATE | FILE_WRITE, 512, number, status);
  ASSERT_EQ(status, 0);
  EXPECT_EQ(f.layer->slot(number).bufferSize, 0);
  EXPECT_EQ(machine().dosMemory.FreeParagraphs(), dosFree);
  f.layer->FileWriteLine(number, "ok");
  EXPECT_EQ(f.layer->FileStatus(number), 0);
}

TEST_F(FileOpenTest, LowestFreeSlotAndInvalidNumbers) {
  f.Initialise();
  f.dir.Write("A.TXT", "a");
  const FileNumber first = f.MustOpen("A.TXT", "R");
  const FileNumber second = f.MustOpen("A.TXT", "R");
  // A status set by hand stays with its slot while the neighbouring slot is closed and opened
  // again.
  f.layer->FileSetStatus(second, 42);
  EXPECT_EQ(f.layer->FileStatus(second), 42);
  FileNumber closing = first;
  f.fileq->CloseFile(closing);
  EXPECT_EQ(f.MustOpen("A.TXT", "R"), first);
  EXPECT_EQ(f.layer->FileStatus(second), 42);

  f.dosCalls.RecordCalls(true);
  // Slot 2 is within range but has no file, as only slots 0 and 1 are in use. None of these
  // numbers may reach DOS.
  for (FileNumber invalid : {FileNumber{-1}, FileNumber{2}, FileNumber{50}, FileNumber{-32768}}) {
    EXPECT_EQ(f.layer->FileStatus(invalid), file_status::kNotOpen);
    f.layer->FileSetStatus(invalid, 9);
    f.fileq->CloseFile(invalid);
  }
  EXPECT_TRUE(f.dosCalls.callLog().empty());
  // The 9 set above was not kept in the empty slot.
  EXPECT_EQ(f.layer->FileStatus(2), file_status::kNotOpen);
}

TEST_F(FileOpenTest, AHandleDosNoLongerKnowsFreesItsSlot) {
  f.Initialise();
  f.dir.Write("OLD.TXT", "old");
  const uint32_t dosFree = machine().dosMemory.FreeParagraphs();
  FileNumber old = f.MustOpen("OLD.TXT", "RT");
  // Something closed the handle behind the layer's back: DOS answers 6 to the layer's close.
  ASSERT_EQ(f.dos->Close(f.layer->slot(old).handle).error, 0);
  // The slot and its 512-byte buffer must be released although DOS reports an error; otherwise
  // both would be lost for as long as the program runs.
  f.fileq->CloseFile(old);
  EXPECT_FALSE(f.layer->slot(old).inUse());
  EXPECT_EQ(machine().dosMemory.FreeParagraphs(), dosFree);
  EXPECT_EQ(f.layer->FileStatus(old), file_status::kNotOpen);
}

TEST_F(FileOpenTest, CloseAllClosesEverySlot) {
  f.Initialise();
  f.dir.Write("A.TXT", "a");
  const uint32_t dosFree = machine().dosMemory.FreeParagraphs();
  // Buffered and unbuffered readers alternate, so the memory check covers slots with and without a
  // buffer to free.
  for (int i = 0; i < 5; ++i) f.MustOpen("A.TXT", i % 2 ? "RT" : "R");
  f.dosCalls.RecordCalls(true);
  f.fileq->CloseAllFiles();
  // Empty slots cause no DOS call. The five files hold handles 5 to 9 in slots 0 to 4, so closing
  // from the top starts with handle 9.
  ASSERT_EQ(f.dosCalls.callLog().size(), 5u);
  // From slot 49 down.
  EXPECT_EQ(f.dosCalls.callLog().front().handle, 9);
  EXPECT_EQ(f.dosCalls.callLog().back().handle, 5);
  for (FileNumber n = 0; n < kFileSlotCount; ++n) EXPECT_FALSE(f.layer->slot(n).inUse());
  EXPECT_EQ(machine().dosMemory.FreeParagraphs(), dosFree);
}

}  // namespace
}  // namespace varlisk
