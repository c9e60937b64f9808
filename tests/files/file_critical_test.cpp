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

TEST_F(FileCriticalTest, ACriticalErrorDuringOpenTakesNoSlot) {
  const uint32_t dosFree = f.test->machine.dosMemory.FreeParagraphs();
  FileNumber number = 7;
  StatusCode status = 0;
  f.dir.Write("IN.TXT", "x");
  f.dos->InjectCriticalError(critical_error::kGeneralFailure);
  f.layer->FileOpen("IN.TXT", FILE_READ | FILE_TEXT, 512, number, status);
  EXPECT_EQ(status, 31);
  EXPECT_EQ(number, 7);
  EXPECT_FALSE(f.layer->slot(0).inUse());
  EXPECT_EQ(f.test->machine.dosMemory.FreeParagraphs(), dosFree);
  EXPECT_EQ(Vector(), kProgramsVector);
}

TEST_F(FileCriticalTest, CloseAllAfterACriticalError) {
  f.dir.Write("IN.TXT", "x");
  for (int i = 0; i < 5; ++i) f.MustOpen("IN.TXT", "R");
  f.dos->InjectCriticalError(critical_error::kDriveNotReady);
  f.fileq->CloseAllFiles();
  // Slot 4 met the error; every slot after it was closed by DOS but stays marked in use.
  for (FileNumber n = 0; n < 5; ++n) {
    EXPECT_TRUE(f.layer->slot(n).inUse()) << n;
    EXPECT_FALSE(f.dos->IsOpen(f.layer->slot(n).handle)) << n;
  }
  EXPECT_EQ(Vector(), kProgramsVector);
}

}  // namespace
}  // namespace varlisk
