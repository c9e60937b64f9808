#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "files/file_layer.h"
#include "files/fileq.h"
#include "tests/support/files/faulty_disk.h"
#include "tests/support/files/files_fixture.h"

namespace varlisk {
namespace {

using testing::FaultyDisk;
using testing::FilesFixture;
using Call = FaultyDisk::Call;
using host::FileFault;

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
  // The disk's medium goes: DOS raises "drive not ready" for whatever the operation asks of it,
  // and the layer's handler tells DOS to ignore it.
  f.dir.Write("IN.TXT", std::string(100, 'x'));
  struct Case {
    const char* name;
    uint16_t flags, bufferSize;
    std::function<void(FileLayer&, FileNumber)> operation;
    StatusCode status;
  } cases[] = {
      {"write line", FILE_WRITE, 0, [](FileLayer& l, FileNumber n) { l.FileWriteLine(n, "x"); },
       21},
      {"write text", FILE_WRITE, 0, [](FileLayer& l, FileNumber n) { l.FileWriteText(n, "x"); },
       21},
      {"write block", FILE_WRITE, 0,
       [](FileLayer& l, FileNumber n) { EXPECT_EQ(l.FileWriteBlock(n, 0x3000, 0, 4), 19 + 2); },
       21},
      {"read block", FILE_READ, 0,
       [](FileLayer& l, FileNumber n) { EXPECT_EQ(l.FileReadBlock(n, 0x3000, 0, 4), 19 + 2); }, 21},
      {"buffered block", FILE_READ, 64,
       [](FileLayer& l, FileNumber n) { EXPECT_EQ(l.FileReadBlock(n, 0x3000, 0, 4), 19 + 2); }, 21},
      {"read text", FILE_READ, 0,
       [](FileLayer& l, FileNumber n) { EXPECT_EQ(l.FileReadText(n, 4), ""); }, 21},
      {"read line", FILE_READ | FILE_TEXT, 64,
       [](FileLayer& l, FileNumber n) { EXPECT_EQ(l.FileReadLine(n), ""); }, 21},
      {"size", FILE_READ, 0, [](FileLayer& l, FileNumber n) { EXPECT_EQ(l.FileSize(n), 0); }, 21},
      {"commit", FILE_WRITE, 0, [](FileLayer& l, FileNumber n) { l.FileCommit(n); }, 21},
      {"date text", FILE_READ, 0,
       [](FileLayer& l, FileNumber n) { EXPECT_EQ(l.FileDateText(n), ""); }, 21},
      {"set time", FILE_READ, 0, [](FileLayer& l, FileNumber n) { l.FileSetTime(n, "12:00:00"); },
       21},
      // DOS moves its file pointer without a device request: nothing can fail.
      {"seek", FILE_READ, 0, [](FileLayer& l, FileNumber n) { l.FileSeek(n, 5); }, 0},
      {"position", FILE_READ, 0,
       [](FileLayer& l, FileNumber n) { EXPECT_EQ(l.FilePosition(n), 1); }, 0},
  };
  for (const Case& c : cases) {
    FileNumber number = -1;
    StatusCode status = -1;
    f.layer->FileOpen("IN.TXT", c.flags, c.bufferSize, number, status);
    ASSERT_EQ(status, 0) << c.name;
    f.disk.Fail(Call::kAny, FileFault::kNoMedium);
    c.operation(*f.layer, number);
    EXPECT_EQ(f.layer->FileStatus(number), c.status) << c.name;
    EXPECT_EQ(Vector(), kProgramsVector) << c.name;
    f.disk = FaultyDisk{};
    f.layer->FileClose(number);
    f.dir.Write("IN.TXT", std::string(100, 'x'));
  }
}

TEST_F(FileCriticalTest, HostFaultsAsDosNamesThem) {
  // A read-only file system is a write-protected disk, a missing medium a drive not ready, an
  // I/O error a general failure; a full disk or a file too large is no critical error at all
  // but a short write.
  struct Case {
    FileFault fault;
    StatusCode status;
  } cases[] = {
      {FileFault::kReadOnlyDisk, 19},
      {FileFault::kNoMedium, 21},
      {FileFault::kDeviceError, 31},
      {FileFault::kNoSpace, file_status::kShortWrite},
  };
  for (const Case& c : cases) {
    FileNumber number = f.MustOpen("OUT.TXT", "CW");
    f.disk.Fail(Call::kWrite, c.fault);
    f.layer->FileWriteLine(number, "text");
    EXPECT_EQ(f.layer->FileStatus(number), c.status) << int(c.fault);
    // The line end does not follow a text that did not get there; the next line starts clear.
    f.layer->FileWriteLine(number, "more");
    EXPECT_EQ(f.layer->FileStatus(number), 0) << int(c.fault);
    f.fileq->CloseFile(number);
    EXPECT_EQ(f.dir.Read("OUT.TXT"), "more\r\n") << int(c.fault);
  }
}

TEST_F(FileCriticalTest, ACriticalErrorDuringOpenTakesNoSlotAndKeepsNoHandle) {
  // Even where DOS still gave a handle, the layer reports the error and must give that handle
  // back, or the file stays open with deny-write.
  struct Case {
    const char* name;
    uint8_t major, minor;
    uint16_t flags, bufferSize;
    Call call;
    int after;  // calls of that kind that go through before the fault
  } cases[] = {
      {"buffered open", 5, 0, FILE_READ | FILE_TEXT, 512, Call::kOpen, 0},
      {"create", 5, 0, FILE_WRITE | FILE_CREATE, 0, Call::kOpen, 0},
      {"cut at the create", 5, 0, FILE_WRITE | FILE_CREATE, 0, Call::kTruncate, 0},
      {"close after create", 5, 0, FILE_WRITE | FILE_CREATE, 0, Call::kClose, 0},
      {"open after create", 5, 0, FILE_WRITE | FILE_CREATE, 0, Call::kOpen, 1},
      {"create without sharing", 2, 10, FILE_WRITE | FILE_CREATE, 0, Call::kOpen, 0},
  };
  for (const Case& c : cases) {
    f.Rebuild(c.major, c.minor);
    f.Initialise();
    f.test->machine.ResizeHeap(-65536);
    const uint32_t dosFree = f.test->machine.dosMemory.FreeParagraphs();
    f.dir.Write("IN.TXT", "x");
    FileNumber number = 7;
    StatusCode status = 0;
    f.disk.Fail(c.call, FileFault::kNoMedium, 1, c.after);
    f.layer->FileOpen("IN.TXT", c.flags, c.bufferSize, number, status);
    EXPECT_EQ(status, 19 + critical_error::kDriveNotReady) << c.name;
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
  for (const Call call : {Call::kDuplicate, Call::kClose}) {
    f.Rebuild(3, 20);
    f.Initialise();
    FileNumber number = f.MustOpen("OUT.TXT", "CW");
    f.disk.Fail(call, FileFault::kNoMedium);
    f.layer->FileCommit(number);
    EXPECT_EQ(f.layer->FileStatus(number), 19 + critical_error::kDriveNotReady) << int(call);
    const uint16_t own = f.layer->slot(number).handle;
    for (uint16_t handle = 5; handle < f.dos->handleTableSize(); ++handle) {
      EXPECT_EQ(f.dos->IsOpen(handle), handle == own) << int(call) << " handle " << handle;
    }
  }
}

TEST_F(FileCriticalTest, ACloseThatMeetsAFaultReportsItAndStillFreesItsSlot) {
  // The host lets go of the file whatever its close reports; DOS, told to ignore the critical
  // error, lets go of the handle. What the host still held may not have reached the disk: a
  // write fault, unless the host names the cause.
  struct Case {
    FileFault fault;
    StatusCode closed;
  } cases[] = {
      {FileFault::kDeviceError, 19 + critical_error::kWriteFault},
      {FileFault::kNoSpace, 19 + critical_error::kWriteFault},
      {FileFault::kOther, 19 + critical_error::kWriteFault},
      {FileFault::kReadOnlyDisk, 19 + critical_error::kWriteProtected},
      {FileFault::kNoMedium, 19 + critical_error::kDriveNotReady},
      {FileFault::kBadDescriptor, dos_error::kInvalidHandle},
      {FileFault::kNone, 0},
  };
  f.dir.Write("IN.TXT", "x");
  const uint32_t dosFree = f.test->machine.dosMemory.FreeParagraphs();
  for (const Case& c : cases) {
    FileNumber number = -1;
    StatusCode status = -1;
    f.layer->FileOpen("IN.TXT", FILE_READ | FILE_TEXT, 512, number, status);
    ASSERT_EQ(status, 0);
    const uint16_t handle = f.layer->slot(number).handle;
    if (c.fault != FileFault::kNone) f.disk.Fail(Call::kClose, c.fault);
    EXPECT_EQ(f.layer->FileClose(number), c.closed) << int(c.fault);
    EXPECT_FALSE(f.dos->IsOpen(handle)) << int(c.fault);
    EXPECT_FALSE(f.layer->slot(number).inUse()) << int(c.fault);
    EXPECT_EQ(f.test->machine.dosMemory.FreeParagraphs(), dosFree) << int(c.fault);
    EXPECT_EQ(Vector(), kProgramsVector) << int(c.fault);
    // Closed, it reaches nothing.
    EXPECT_EQ(f.layer->FileClose(number), file_status::kNotOpen) << int(c.fault);
  }
}

TEST_F(FileCriticalTest, CloseAllAfterCriticalErrorsFreesEverySlotDosClosed) {
  f.dir.Write("IN.TXT", "x");
  FileNumber readers[5];
  for (FileNumber& reader : readers) reader = f.MustOpen("IN.TXT", "R");
  const uint16_t oldHandle = f.layer->slot(readers[0]).handle;
  // Slot 4 meets the error first; every close after it meets one too.
  f.disk.Fail(Call::kClose, FileFault::kNoMedium, 5);
  f.fileq->CloseAllFiles();
  EXPECT_EQ(f.disk.calls(Call::kClose), 5u);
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
