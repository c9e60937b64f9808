#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "files/file_layer.h"
#include "files/fileq.h"
#include "tests/support/files_fixture.h"

namespace varlisk {
namespace {

using testing::FilesFixture;

// What the program had in the interrupt 24h vector before the layer's calls.
constexpr FarPtr kProgramsVector{0x1234, 0x5678};

class FileCriticalTest : public ::testing::Test {
 protected:
  FileCriticalTest() {
    f.Initialise();
    f.test->machine.ResizeHeap(-65536);
    f.test->machine.DosSetVector(kCriticalErrorVector, kProgramsVector);
  }

  FarPtr Vector() { return f.test->machine.DosGetVector(kCriticalErrorVector); }

  FilesFixture f;
};

TEST_F(FileCriticalTest, GuardTurnsCriticalErrorsIntoStatus) {
  f.dir.Write("IN.TXT", std::string(100, 'x'));
  struct Case {
    const char* name;
    uint16_t flags, bufferSize;
    std::function<void(FileLayer&, FileNumber)> operation;
  } cases[] = {
      {"write line", FILE_WRITE, 0, [](FileLayer& l, FileNumber n) { l.FileWriteLine(n, "x"); }},
      {"write text", FILE_WRITE, 0, [](FileLayer& l, FileNumber n) { l.FileWriteText(n, "x"); }},
      {"write block", FILE_WRITE, 0,
       [](FileLayer& l, FileNumber n) { EXPECT_EQ(l.FileWriteBlock(n, 0x3000, 0, 4), 19 + 2); }},
      {"read block", FILE_READ, 0,
       [](FileLayer& l, FileNumber n) { EXPECT_EQ(l.FileReadBlock(n, 0x3000, 0, 4), 19 + 2); }},
      {"buffered block", FILE_READ, 64,
       [](FileLayer& l, FileNumber n) { EXPECT_EQ(l.FileReadBlock(n, 0x3000, 0, 4), 19 + 2); }},
      {"read text", FILE_READ, 0,
       [](FileLayer& l, FileNumber n) { EXPECT_EQ(l.FileReadText(n, 4), ""); }},
      {"read line", FILE_READ | FILE_TEXT, 64,
       [](FileLayer& l, FileNumber n) { EXPECT_EQ(l.FileReadLine(n), ""); }},
      {"seek", FILE_READ, 0, [](FileLayer& l, FileNumber n) { l.FileSeek(n, 5); }},
      {"size", FILE_READ, 0, [](FileLayer& l, FileNumber n) { EXPECT_EQ(l.FileSize(n), 0); }},
      {"position", FILE_READ, 0,
       [](FileLayer& l, FileNumber n) { EXPECT_EQ(l.FilePosition(n), 1); }},
      {"commit", FILE_WRITE, 0, [](FileLayer& l, FileNumber n) { l.FileCommit(n); }},
      {"date text", FILE_READ, 0,
       [](FileLayer& l, FileNumber n) { EXPECT_EQ(l.FileDateText(n), ""); }},
      {"set time", FILE_READ, 0, [](FileLayer& l, FileNumber n) { l.FileSetTime(n, "12:00:00"); }},
  };
  for (const Case& c : cases) {
    FileNumber number = -1;
    StatusCode status = -1;
    f.layer->FileOpen("IN.TXT", c.flags, c.bufferSize, number, status);
    ASSERT_EQ(status, 0) << c.name;
    f.dos->InjectCriticalError(critical_error::kDriveNotReady);
    c.operation(*f.layer, number);
    EXPECT_EQ(f.layer->FileStatus(number), 19 + critical_error::kDriveNotReady) << c.name;
    EXPECT_EQ(Vector(), kProgramsVector) << c.name;
    f.layer->FileClose(number);
    f.dir.Write("IN.TXT", std::string(100, 'x'));
  }
}

TEST_F(FileCriticalTest, TheErrorByteStaysSetForTheRestOfTheOperation) {
  FileNumber number = f.MustOpen("OUT.TXT", "CW");
  // The text write meets the error; DOS, told to ignore it, writes the text anyway, but the
  // layer counts the call as failed and writes no line end.
  f.dos->InjectCriticalError(critical_error::kWriteProtected);
  f.layer->FileWriteLine(number, "text");
  EXPECT_EQ(f.layer->FileStatus(number), 19);
  EXPECT_EQ(f.dir.Read("OUT.TXT"), "text");
  // A later operation starts with a clear byte.
  f.layer->FileWriteLine(number, "more");
  EXPECT_EQ(f.layer->FileStatus(number), 0);
}

TEST_F(FileCriticalTest, ACriticalErrorDuringOpenTakesNoSlotAndKeepsNoHandle) {
  // DOS, told to ignore the error, still opens (or creates) the file; the layer reports the
  // error and must give that handle back, or the file stays open with deny-write.
  struct Case {
    const char* name;
    uint8_t major, minor;
    uint16_t flags, bufferSize;
    int after;  // DOS calls that go through before the error
  } cases[] = {
      {"buffered open", 5, 0, FILE_READ | FILE_TEXT, 512, 0},
      {"create", 5, 0, FILE_WRITE | FILE_CREATE, 0, 0},
      {"close after create", 5, 0, FILE_WRITE | FILE_CREATE, 0, 1},
      {"open after create", 5, 0, FILE_WRITE | FILE_CREATE, 0, 2},
      {"create without sharing", 2, 10, FILE_WRITE | FILE_CREATE, 0, 0},
  };
  for (const Case& c : cases) {
    f.Rebuild(c.major, c.minor);
    f.Initialise();
    f.test->machine.ResizeHeap(-65536);
    const uint32_t dosFree = f.test->machine.dosMemory.FreeParagraphs();
    f.dir.Write("IN.TXT", "x");
    FileNumber number = 7;
    StatusCode status = 0;
    f.dos->InjectCriticalError(critical_error::kGeneralFailure, 1, c.after);
    f.layer->FileOpen("IN.TXT", c.flags, c.bufferSize, number, status);
    EXPECT_EQ(status, 31) << c.name;
    EXPECT_EQ(number, 7) << c.name;
    EXPECT_FALSE(f.layer->slot(0).inUse()) << c.name;
    EXPECT_EQ(f.test->machine.dosMemory.FreeParagraphs(), dosFree) << c.name;
    for (uint16_t handle = 5; handle < f.dos->handleTableSize(); ++handle) {
      EXPECT_FALSE(f.dos->IsOpen(handle)) << c.name << " handle " << handle;
    }
    // Nothing holds the file: a writer gets it.
    f.layer->FileOpen("IN.TXT", FILE_WRITE, 0, number, status);
    EXPECT_EQ(status, 0) << c.name;
    f.layer->FileCloseAll();
  }
}

TEST_F(FileCriticalTest, ACriticalErrorDuringCommitKeepsNoDuplicate) {
  // Below DOS 3.30 a commit duplicates the handle and closes the copy.
  f.Rebuild(3, 20);
  f.Initialise();
  FileNumber number = f.MustOpen("OUT.TXT", "CW");
  f.dos->InjectCriticalError(critical_error::kWriteFault);
  f.layer->FileCommit(number);
  EXPECT_EQ(f.layer->FileStatus(number), 19 + critical_error::kWriteFault);
  const uint16_t own = f.layer->slot(number).handle;
  for (uint16_t handle = 5; handle < f.dos->handleTableSize(); ++handle) {
    EXPECT_EQ(f.dos->IsOpen(handle), handle == own) << handle;
  }
}

TEST_F(FileCriticalTest, ACloseThatMeetsACriticalErrorStillFreesItsSlot) {
  f.dir.Write("IN.TXT", "x");
  const uint32_t dosFree = f.test->machine.dosMemory.FreeParagraphs();
  FileNumber number = -1;
  StatusCode status = -1;
  f.layer->FileOpen("IN.TXT", FILE_READ | FILE_TEXT, 512, number, status);
  ASSERT_EQ(status, 0);
  const uint16_t handle = f.layer->slot(number).handle;
  f.dos->InjectCriticalError(critical_error::kDriveNotReady);
  f.layer->FileClose(number);
  // DOS closed the handle although the guard saw the error.
  EXPECT_FALSE(f.dos->IsOpen(handle));
  EXPECT_FALSE(f.layer->slot(number).inUse());
  EXPECT_EQ(f.test->machine.dosMemory.FreeParagraphs(), dosFree);
  EXPECT_EQ(Vector(), kProgramsVector);
}

TEST_F(FileCriticalTest, CloseAllAfterACriticalErrorFreesEverySlotDosClosed) {
  f.dir.Write("IN.TXT", "x");
  FileNumber readers[5];
  for (FileNumber& reader : readers) reader = f.MustOpen("IN.TXT", "R");
  const uint16_t oldHandle = f.layer->slot(readers[0]).handle;
  // Slot 4 meets the error; the closes after it are judged by their own outcome.
  f.dos->InjectCriticalError(critical_error::kDriveNotReady);
  f.fileq->CloseAllFiles();
  for (FileNumber n = 0; n < kFileSlotCount; ++n) EXPECT_FALSE(f.layer->slot(n).inUse()) << n;
  for (uint16_t handle = 5; handle < f.dos->handleTableSize(); ++handle) {
    EXPECT_FALSE(f.dos->IsOpen(handle)) << handle;
  }
  EXPECT_EQ(Vector(), kProgramsVector);

  // A new file gets an old DOS handle; the old file numbers must not reach it.
  FileNumber fresh = f.MustOpen("NEW.TXT", "CW");
  EXPECT_EQ(f.layer->slot(fresh).handle, oldHandle);
  EXPECT_EQ(fresh, 0);
  for (FileNumber reader : readers) {
    if (reader == fresh) continue;
    f.layer->FileWriteLine(reader, "meant for a closed reader");
    EXPECT_EQ(f.layer->FileStatus(reader), file_status::kNotOpen) << reader;
    f.fileq->CloseFile(reader);
  }
  f.layer->FileWriteLine(fresh, "new");
  f.fileq->CloseFile(fresh);
  EXPECT_EQ(f.dir.Read("NEW.TXT"), "new\r\n");
}

}  // namespace
}  // namespace varlisk
