/*
 * Runs the DOS file services of DosFiles against real files in a temporary folder and compares
 * error codes, counts and pointers with those DOS gives. The fixture joins a machine, a disk that
 * can be told to fail or run full, and a log of DOS calls. Tests reach the same file from two
 * sides, through handles and through the folder helper, so they see what got to the host. Reset
 * swaps in a DosFiles with other settings, which ends every handle opened before it. In the later
 * tests a scripted critical-error handler answers the faults that the disk injects.
 */
#include "platform/dos/dos_files.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "platform/dos/program_exit.h"
#include "tests/support/files/faulty_disk.h"
#include "tests/support/files/files_temp_dir.h"
#include "tests/support/platform/dos_call_log.h"
#include "tests/support/platform/test_machine.h"

namespace varlisk {
namespace {

using testing::FaultyDisk;
using testing::FilesTempDir;
using Call = FaultyDisk::Call;
using host::FileFault;

// The span points into the string and copies nothing, so the string must outlive it. A temporary,
// as in Write(handle, Bytes("x")), lives until the call's full expression ends; keeping the span
// in a variable would leave it dangling.
std::span<const uint8_t> Bytes(const std::string& text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// Members are destroyed in reverse order of declaration, so files goes first, while the folder,
// disk, call log and machine it was given still exist. Keep it declared last.
class DosFilesTest : public ::testing::Test {
 protected:
  DosFilesTest() { Reset({}); }

  // The old DosFiles is destroyed before its successor is built; assigning the new one alone would
  // have both alive on one machine for a moment. The folder, disk and observer are set here over
  // whatever the caller passed, so tests fill in only the settings they care about.
  void Reset(DosFileSettings settings) {
    files.reset();
    settings.currentDirectory = dir.path();
    settings.disk = &disk;
    settings.observer = &dosCalls;
    files = std::make_unique<DosFiles>(test.machine, settings);
  }

  // A function that returns a value can't use ASSERT, so a failed open is reported here and the
  // test runs on with whatever value came back.
  uint16_t MustOpen(const Text& name, uint8_t mode) {
    const DosResult<uint16_t> opened = files->Open(name, mode);
    EXPECT_EQ(opened.error, 0) << name;
    return opened.value;
  }

  // Reads from wherever the pointer stands, not from the start, and leaves it at the end. A count
  // of 0 means end of file; an error also ends the loop, so a handle that keeps failing can't hang
  // the test.
  std::string ReadAll(uint16_t handle) {
    std::string out;
    uint8_t chunk[64];
    for (;;) {
      const DosResult<uint16_t> got = files->Read(handle, std::span<uint8_t>(chunk));
      EXPECT_EQ(got.error, 0);
      if (!got.ok() || got.value == 0) return out;
      out.append(reinterpret_cast<const char*>(chunk), got.value);
    }
  }

  FilesTempDir dir;
  FaultyDisk disk;
  testing::DosCallLog dosCalls;
  testing::TestMachine test;
  std::unique_ptr<DosFiles> files;
};

TEST_F(DosFilesTest, NamesResolveAsOnDos) {
  dir.MakeDirectory("Sub/Deeper");
  dir.Write("Sub/Deeper/Data.txt", "deep");
  dir.Write("top.dat", "top");
  // The error tells which part of the name failed: a missing last part is file not found, while a
  // missing folder, or a file used as one, is path not found. A folder that exists but is named as
  // the file gives access denied. The explicit length 12 covers 7 characters, the NUL and the 4
  // behind it.
  struct Case {
    Text name;
    uint16_t error;
    std::string content;
  } cases[] = {
      {"TOP.DAT", 0, "top"},
      {"top.dat", 0, "top"},
      {"C:top.dat", 0, "top"},
      {"sub\\deeper\\DATA.TXT", 0, "deep"},
      {"SUB/DEEPER/data.txt", 0, "deep"},
      {"sub\\.\\deeper\\..\\deeper\\data.txt", 0, "deep"},
      {Text("top.dat\0junk", 12), 0, "top"},  // DOS reads the name up to its NUL
      {"missing.dat", dos_error::kFileNotFound, ""},
      {"", dos_error::kFileNotFound, ""},
      {"nodir\\top.dat", dos_error::kPathNotFound, ""},
      {"top.dat\\x", dos_error::kPathNotFound, ""},
      {"sub\\", dos_error::kPathNotFound, ""},
      {"sub", dos_error::kAccessDenied, ""},
  };
  for (const Case& c : cases) {
    const DosResult<uint16_t> opened = files->Open(c.name, 0);
    EXPECT_EQ(opened.error, c.error) << c.name;
    if (!opened.ok()) continue;
    EXPECT_EQ(ReadAll(opened.value), c.content) << c.name;
    EXPECT_EQ(files->Close(opened.value).error, 0);
  }
}

// The current directory stays the temporary folder itself, which has no BIN of its own, so the
// open succeeds only if the leading backslash sends the search to the root setting.
TEST_F(DosFilesTest, RootNamesStartAtTheRootDirectory) {
  dir.MakeDirectory("root/BIN");
  dir.Write("root/BIN/tool.exe", "tool");
  DosFileSettings settings;
  settings.rootDirectory = dir.PathOf("root");
  Reset(settings);
  const uint16_t handle = MustOpen("C:\\bin\\TOOL.EXE", 0);
  EXPECT_EQ(ReadAll(handle), "tool");
}

TEST_F(DosFilesTest, CreateMakesUpperCaseNamesAndCutsExistingFiles) {
  dir.Write("OLD.TXT", "old contents");
  const DosResult<uint16_t> fresh = files->Create("new.txt", 0);
  ASSERT_EQ(fresh.error, 0);
  const DosResult<uint16_t> cut = files->Create("old.txt", 0);
  ASSERT_EQ(cut.error, 0);
  EXPECT_EQ(files->Write(cut.value, Bytes("x")).value, 1);
  files->Close(fresh.value);
  files->Close(cut.value);
  // Two names and no third show that old.txt was matched to OLD.TXT instead of being made beside
  // it. The one-byte content below shows the cut: without it, "x" would be followed by the rest of
  // the old text.
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"NEW.TXT", "OLD.TXT"}));
  EXPECT_EQ(dir.Read("OLD.TXT"), "x");
  EXPECT_EQ(files->Create("x.txt", kAttributeDirectory).error, dos_error::kAccessDenied);
  EXPECT_EQ(files->Create("nodir\\x.txt", 0).error, dos_error::kPathNotFound);
}

TEST_F(DosFilesTest, AccessCodes) {
  dir.Write("A.TXT", "abc");
  // Access sits in the low bits and sharing in bits 4 to 6. Here 3 is no access mode, and 0x50
  // asks for sharing mode 5 when the highest is 4.
  EXPECT_EQ(files->Open("A.TXT", 3).error, dos_error::kInvalidAccessCode);
  EXPECT_EQ(files->Open("A.TXT", 0x50).error, dos_error::kInvalidAccessCode);
  const uint16_t reader = MustOpen("A.TXT", 0);
  EXPECT_EQ(files->Write(reader, Bytes("z")).error, dos_error::kAccessDenied);
  const uint16_t writer = MustOpen("A.TXT", 1);
  uint8_t byte;
  EXPECT_EQ(files->Read(writer, std::span<uint8_t>(&byte, 1)).error, dos_error::kAccessDenied);
  EXPECT_EQ(files->Write(writer, Bytes("z")).value, 1);
  files->Close(writer);
  // The reader was opened before the write and still sees the new first byte, so handles on one
  // file must not serve stale data to each other.
  EXPECT_EQ(ReadAll(reader), "zbc");
  EXPECT_EQ(files->Read(77, std::span<uint8_t>(&byte, 1)).error, dos_error::kInvalidHandle);
  EXPECT_EQ(files->Close(77).error, dos_error::kInvalidHandle);
}

TEST_F(DosFilesTest, SharingModesAmongTheProgramsOwnHandles) {
  // The high digit is the sharing mode (0 compatibility, 1 deny all, 2 deny write, 3 deny read, 4
  // deny none), the low digit the access. Both directions count: 0x30 then 0x40 fails because the
  // first handle denies reading, while 0x30 then 0x41 passes because the second only writes.
  struct Case {
    uint8_t first, second;
    uint16_t error;
  } cases[] = {
      {0x21, 0x20, dos_error::kSharingViolation},  // a writer denying writes, then a reader
      {0x20, 0x20, 0},                             // two readers denying writes
      {0x20, 0x21, dos_error::kSharingViolation},  // the reader denies the new writer
      {0x00, 0x02, 0},                             // compatibility opens mix freely
      {0x00, 0x20, dos_error::kSharingViolation},  // not with the other modes
      {0x42, 0x42, 0},
      {0x30, 0x40, dos_error::kSharingViolation},  // deny-read refuses a reader
      {0x30, 0x41, 0},
      {0x10, 0x40, dos_error::kSharingViolation},
  };
  for (const Case& c : cases) {
    dir.Write("S.TXT", "s");
    const uint16_t first = MustOpen("S.TXT", c.first);
    // The other spelling shows that sharing is judged by the file and not by the name it was
    // opened under. Both handles are closed before the next round, or they would take part in its
    // check.
    const DosResult<uint16_t> second = files->Open("s.txt", c.second);
    EXPECT_EQ(second.error, c.error) << int{c.first} << " then " << int{c.second};
    if (second.ok()) files->Close(second.value);
    files->Close(first);
  }
  // A create refused by sharing cuts nothing.
  dir.Write("S.TXT", "keep");
  // Create needs write access, which this handle denies. The sharing check must come before the
  // file is cut, otherwise the refused call would already have destroyed the contents.
  const uint16_t guarded = MustOpen("S.TXT", 0x20);
  EXPECT_EQ(files->Create("S.TXT", 0).error, dos_error::kSharingViolation);
  EXPECT_EQ(dir.Read("S.TXT"), "keep");
  files->Close(guarded);
}

TEST_F(DosFilesTest, NoInheritBitKeepsTheDescriptorFromChildPrograms) {
  dir.Write("A.TXT", "a");
  const uint16_t inherited = MustOpen("A.TXT", 0);
  const uint16_t kept = MustOpen("A.TXT", 0x80);
  EXPECT_TRUE(files->IsInheritable(inherited));
  EXPECT_FALSE(testing::ClosesOnExec(files->HostDescriptor(inherited)));
  EXPECT_FALSE(files->IsInheritable(kept));
  EXPECT_TRUE(testing::ClosesOnExec(files->HostDescriptor(kept)));
  // A plain POSIX dup clears the close-on-exec flag, so the copy has to be given it anew or a
  // child program would inherit a file opened with bit 0x80.
  const DosResult<uint16_t> copy = files->Duplicate(kept);
  ASSERT_EQ(copy.error, 0);
  EXPECT_TRUE(testing::ClosesOnExec(files->HostDescriptor(copy.value)));
}

TEST_F(DosFilesTest, HandleTableHoldsFifteenFilesUntilEnlarged) {
  dir.Write("A.TXT", "a");
  std::vector<uint16_t> handles;
  // The table starts with 20 slots, and handles 0 to 4 are taken from the outset, which leaves 5
  // to 19 for files. A duplicate needs a slot too, so it fails along with the open below.
  for (int i = 0; i < 15; ++i) handles.push_back(MustOpen("A.TXT", 0));
  EXPECT_EQ(handles.front(), 5);
  EXPECT_EQ(handles.back(), 19);
  EXPECT_EQ(files->Open("A.TXT", 0).error, dos_error::kTooManyOpenFiles);
  EXPECT_EQ(files->Duplicate(5).error, dos_error::kTooManyOpenFiles);

  // A table of more than 20 slots needs DOS memory. Refusing one allocation gives the error path;
  // shrinking the heap afterwards frees room for the same request to succeed.
  test.machine.dosMemory.RefuseAllocations(1);
  EXPECT_EQ(files->SetHandleCount(25).error, dos_error::kNotEnoughMemory);
  const uint32_t freeBefore = test.machine.dosMemory.FreeParagraphs();
  test.machine.ResizeHeap(-4096);
  EXPECT_EQ(files->SetHandleCount(25).error, 0);
  EXPECT_EQ(files->handleTableSize(), 25);
  EXPECT_EQ(files->Open("A.TXT", 0).value, 20);
  // A table that would lose an open handle is refused.
  EXPECT_EQ(files->SetHandleCount(20).error, dos_error::kTooManyOpenFiles);
  for (uint16_t handle = 5; handle <= 20; ++handle) files->Close(handle);
  // Asking for fewer than 20 succeeds, but the table never goes below 20. This works only now that
  // handle 20 is closed, since a table of 20 ends at handle 19.
  EXPECT_EQ(files->SetHandleCount(10).error, 0);
  EXPECT_EQ(files->handleTableSize(), 20);
  // The heap takes all memory again, so the free count has to return to the value noted before it
  // shrank; a table block still held would show up as a difference.
  test.machine.ResizeHeap(ProgramHeap::kAll);
  EXPECT_EQ(test.machine.dosMemory.FreeParagraphs(), freeBefore);
}

TEST_F(DosFilesTest, VersionGatesHandleCountAndCommit) {
  struct Case {
    uint8_t major, minor;
    uint16_t error;
  } cases[] = {{2, 11, dos_error::kInvalidFunction},
               {3, 10, dos_error::kInvalidFunction},
               {3, 30, 0},
               {4, 0, 0},
               {5, 0, 0}};
  dir.Write("A.TXT", "a");
  for (const Case& c : cases) {
    DosFileSettings settings;
    settings.versionMajor = c.major;
    settings.versionMinor = c.minor;
    // The new DosFiles also closes the handle left open by the previous round.
    Reset(settings);
    const DosVersion version = files->Version();
    EXPECT_EQ(version.major, c.major);
    EXPECT_EQ(version.minor, c.minor);
    const uint16_t handle = MustOpen("A.TXT", 2);
    EXPECT_EQ(files->Commit(handle).error, c.error);
    // Fifteen is below the 20 slots already there, so the request doesn't hang on memory and the
    // version alone decides the result: 3.10 refuses it, 3.30 takes it.
    EXPECT_EQ(files->SetHandleCount(15).error, c.error);
  }
}

TEST_F(DosFilesTest, PointerMovesAndZeroByteWrites) {
  dir.Write("P.BIN", "0123456789");
  const uint16_t handle = MustOpen("P.BIN", 2);
  EXPECT_EQ(files->Seek(handle, 4, kSeekFromStart).value, 4u);
  EXPECT_EQ(files->Seek(handle, 2, kSeekFromCurrent).value, 6u);
  EXPECT_EQ(files->Seek(handle, -3, kSeekFromEnd).value, 7u);
  EXPECT_EQ(files->Seek(handle, 0, 3).error, dos_error::kInvalidFunction);
  // Before the start the 32-bit pointer wraps; nothing is read there.
  EXPECT_EQ(files->Seek(handle, -1, kSeekFromStart).value, 0xFFFFFFFFu);
  uint8_t byte;
  EXPECT_EQ(files->Read(handle, std::span<uint8_t>(&byte, 1)).value, 0);

  files->Seek(handle, 4, kSeekFromStart);
  // Writing zero bytes sets the file's length to the pointer. At 4 it cuts ten bytes to "0123"; at
  // 6, past that new end, it lengthens the file with two zero bytes. An early return for empty
  // spans would break both.
  EXPECT_EQ(files->Write(handle, std::span<const uint8_t>()).error, 0);
  EXPECT_EQ(dir.Read("P.BIN"), "0123");
  files->Seek(handle, 6, kSeekFromStart);
  files->Write(handle, std::span<const uint8_t>());
  EXPECT_EQ(dir.Read("P.BIN"), std::string("0123\0\0", 6));
}

TEST_F(DosFilesTest, TheEndIsTheHostsAtEveryCall) {
  dir.Write("S.TXT", "0123456789");
  // Bit 0x80 keeps these handles from child programs, which lets DosFiles keep their pointer
  // itself instead of asking the host. The end of the file may not be remembered in the same way,
  // as other handles and programs move it.
  const uint16_t reader = MustOpen("S.TXT", 0x80);
  const uint16_t writer = MustOpen("S.TXT", 0x81);
  EXPECT_EQ(files->Seek(reader, 0, kSeekFromEnd).value, 10u);
  // Another handle of the program makes the file longer, then cuts it.
  files->Seek(writer, 0, kSeekFromEnd);
  // The writer stands at 10, so five bytes make the length 15 and the reader's end minus 1 is 14.
  // The empty write at 12 then cuts the file to 12.
  EXPECT_EQ(files->Write(writer, Bytes("abcde")).value, 5);
  EXPECT_EQ(files->Seek(reader, -1, kSeekFromEnd).value, 14u);
  files->Seek(writer, 12, kSeekFromStart);
  files->Write(writer, std::span<const uint8_t>());
  EXPECT_EQ(files->Seek(reader, 0, kSeekFromEnd).value, 12u);
  // Another program appends, then cuts it: the next look at the end sees each change, and the
  // kept pointer stays where it was put.
  dir.Append("S.TXT", "XYZ");
  EXPECT_EQ(files->Seek(writer, 0, kSeekFromCurrent).value, 12u);
  EXPECT_EQ(files->Seek(writer, 0, kSeekFromEnd).value, 15u);
  // The append made the file 15 bytes long and the seek above moved the pointer there, so "!"
  // lands behind "XYZ". With an end remembered as 12 it would have overwritten the "X".
  EXPECT_EQ(files->Write(writer, Bytes("!")).value, 1);
  EXPECT_EQ(dir.Read("S.TXT"), "0123456789abXYZ!");
  dir.Write("S.TXT", "xyz");
  EXPECT_EQ(files->Seek(reader, 0, kSeekFromEnd).value, 3u);
  files->Seek(reader, 0, kSeekFromStart);
  EXPECT_EQ(ReadAll(reader), "xyz");
  // A handle that child programs get asks the host every time.
  const uint16_t inherited = MustOpen("S.TXT", 0x00);
  dir.Write("S.TXT", "grown");
  EXPECT_EQ(files->Seek(inherited, 0, kSeekFromEnd).value, 5u);
}

TEST_F(DosFilesTest, NothingTakesAFilePastItsLargestSize) {
  // A file holds at most 4 GiB - 1 bytes. The pointer goes anywhere, but a write that would
  // end behind that size writes nothing and comes up short, as a full disk does.
  dir.Write("BIG.BIN", "data");
  // The limit is 0xFFFFFFFF bytes. Two bytes at 0xFFFFFFFE would end at 0x100000000, one too many,
  // and in 32 bits that sum wraps to 0 and would look small. None of a refused write is put down,
  // not even the part that would fit.
  struct Case {
    uint32_t pointer;
    std::string bytes;
  } cases[] = {{0xFFFFFFFFu, "x"}, {0xFFFFFFFEu, "xy"}, {0xFFFFFFF0u, std::string(100, 'x')}};
  for (const uint8_t mode : {uint8_t{0x82}, uint8_t{0x02}}) {  // pointer kept, and asked
    const uint16_t handle = MustOpen("BIG.BIN", mode);
    for (const Case& c : cases) {
      // Seek takes a signed distance, so 0xFFFFFFFF goes in as -1 and 0xFFFFFFF0 as -16; from the
      // start they wrap back to the same 32-bit pointer.
      ASSERT_EQ(files->Seek(handle, static_cast<int32_t>(c.pointer), kSeekFromStart).value,
                c.pointer);
      const DosResult<uint16_t> put = files->Write(handle, Bytes(c.bytes));
      EXPECT_EQ(put.error, 0) << c.pointer;
      EXPECT_EQ(put.value, 0) << c.pointer;
      EXPECT_EQ(files->Seek(handle, 0, kSeekFromCurrent).value, c.pointer);
    }
    files->Close(handle);
    EXPECT_EQ(dir.Read("BIG.BIN"), "data");
  }
}

TEST_F(DosFilesTest, DuplicatesShareThePointerAndCloseOnTheirOwn) {
  dir.Write("D.TXT", "abcdef");
  const uint16_t handle = MustOpen("D.TXT", 0);
  const DosResult<uint16_t> copy = files->Duplicate(handle);
  ASSERT_EQ(copy.error, 0);
  uint8_t two[2];
  // Two bytes are read through the original, yet the copy reports pointer 2. Closing the copy must
  // leave the shared file open, so the original goes on with "cdef".
  files->Read(handle, std::span<uint8_t>(two));
  EXPECT_EQ(files->Seek(copy.value, 0, kSeekFromCurrent).value, 2u);
  EXPECT_EQ(files->Close(copy.value).error, 0);
  EXPECT_EQ(ReadAll(handle), "cdef");
}

TEST_F(DosFilesTest, FarBuffersMoveThroughMachineMemory) {
  dir.Write("F.TXT", "far bytes");
  const uint16_t handle = MustOpen("F.TXT", 2);
  const FarPtr buffer{0x0010, 0x2000};
  // The count asked for is 100 but only the 9 bytes in the file arrive. The first three are then
  // written back from the same buffer, which puts "far" at the end.
  EXPECT_EQ(files->Read(handle, buffer, 100).value, 9);
  EXPECT_EQ(test.machine.memory.Bytes(buffer.Linear(), 3), (std::vector<uint8_t>{'f', 'a', 'r'}));
  files->Seek(handle, 0, kSeekFromEnd);
  EXPECT_EQ(files->Write(handle, buffer, 3).value, 3);
  files->Close(handle);
  EXPECT_EQ(dir.Read("F.TXT"), "far bytesfar");
}

TEST_F(DosFilesTest, FullDiskGivesShortWrites) {
  dir.Write("F.TXT", "0123456789");
  const uint16_t handle = MustOpen("F.TXT", 2);
  // Room is counted in bytes of growth. Five bytes at offset 5 replace existing ones and use none;
  // of "WXYZ" at offset 10 three fit. After that a write returns 0 with no error, so a caller
  // learns of a full disk from the count alone.
  disk.SetRoom(3);
  // Overwriting bytes that are there takes no room.
  files->Seek(handle, 5, kSeekFromStart);
  EXPECT_EQ(files->Write(handle, Bytes("abcde")).value, 5);
  EXPECT_EQ(files->Write(handle, Bytes("WXYZ")).value, 3);
  const DosResult<uint16_t> none = files->Write(handle, Bytes("Q"));
  EXPECT_EQ(none.error, 0);
  EXPECT_EQ(none.value, 0);
  EXPECT_EQ(dir.Read("F.TXT"), "01234abcdeWXY");
}

TEST_F(DosFilesTest, DateAndTimeWordsOverTheModificationTime) {
  dir.Write("T.TXT", "t");
  const uint16_t handle = MustOpen("T.TXT", 0);
  const DosFileStamp stamp{PackDosDate(1992, 12, 25), PackDosTime(13, 45, 59)};
  ASSERT_EQ(files->SetDateTime(handle, stamp).error, 0);
  const DosResult<DosFileStamp> back = files->GetDateTime(handle);
  ASSERT_EQ(back.error, 0);
  EXPECT_EQ(back.value.date, stamp.date);
  // DOS stores seconds in steps of two, so 59 becomes 29 steps and comes back as 58. The file's
  // modification time on the host must agree, read as local time.
  EXPECT_EQ(back.value.time, PackDosTime(13, 45, 58));
  const host::CalendarTime local =
      host::LocalCalendarTime(testing::ModifiedSeconds(dir.PathOf("T.TXT")));
  EXPECT_EQ(local.year, 1992);
  EXPECT_EQ(local.hour, 13);
  EXPECT_EQ(local.second, 58);
}

TEST_F(DosFilesTest, DateAndTimeWordsComeBackAsSetWhateverTheyHold) {
  dir.Write("T.TXT", "t");
  // The words have room for values no clock shows: month up to 15, hour up to 31, minute up to 63,
  // seconds up to 62. Such a stamp can't be recovered from a host time, which would turn month 13
  // into another date, so the words themselves must be kept with the file.
  const DosFileStamp stamps[] = {
      {PackDosDate(1996, 13, 0), PackDosTime(25, 61, 62)},  // no such month, hour or minute
      {PackDosDate(1980, 0, 0), PackDosTime(0, 0, 0)},
      {PackDosDate(2001, 2, 30), PackDosTime(31, 63, 62)},
      {PackDosDate(2107, 15, 31), PackDosTime(12, 0, 0)},
  };
  for (const DosFileStamp& stamp : stamps) {
    const uint16_t handle = MustOpen("T.TXT", 0);
    ASSERT_EQ(files->SetDateTime(handle, stamp).error, 0);
    EXPECT_EQ(files->GetDateTime(handle).value, stamp) << stamp.date << " " << stamp.time;
    files->Close(handle);
    // The words belong to the file, not to the handle.
    const uint16_t again = MustOpen("t.txt", 0);
    EXPECT_EQ(files->GetDateTime(again).value, stamp) << stamp.date << " " << stamp.time;
    files->Close(again);
  }
  // A change to the file gives it the host's time again.
  const uint16_t writer = MustOpen("T.TXT", 1);
  ASSERT_EQ(files->SetDateTime(writer, stamps[0]).error, 0);
  // The write must drop the kept words. If they outlived it, the file would go on showing the old
  // stamp after its contents had changed.
  ASSERT_EQ(files->Write(writer, Bytes("x")).error, 0);
  EXPECT_NE(files->GetDateTime(writer).value, stamps[0]);
  EXPECT_EQ(files->GetDateTime(writer).value,
            DosStampFromHost(testing::ModifiedSeconds(dir.PathOf("T.TXT"))));
}

TEST_F(DosFilesTest, DateAndTimeServicesReadTheClock) {
  DosFileSettings settings;
  // A fixed clock makes the result repeatable. The leap day also checks the weekday, which the
  // clock value doesn't carry and which counts from Sunday as 0.
  settings.localNow = [] { return host::CalendarTime{2024, 2, 29, 23, 59, 30}; };
  Reset(settings);
  const DosDate date = files->GetDate();
  EXPECT_EQ(date.year, 2024);
  EXPECT_EQ(date.month, 2);
  EXPECT_EQ(date.day, 29);
  EXPECT_EQ(date.weekday, 4);  // a Thursday
  const DosTime time = files->GetTime();
  EXPECT_EQ(time.hour, 23);
  EXPECT_EQ(time.second, 30);
}

TEST_F(DosFilesTest, OnlyPlainFilesOpen) {
  // A pipe would block the open until its other end comes; a device may never stop giving
  // bytes. Both are refused at once with access denied, not as a critical error.
  dir.MakeFifo("PIPE.DAT");
  dir.MakeLink("ZERO.DAT", "/dev/zero");
  dir.MakeLink("NULL.DAT", "/dev/null");
  // Within this test the name hides the alias Call for FaultyDisk::Call.
  struct Call {
    const char* name;
    std::function<DosResult<uint16_t>(DosFiles&, const Text&)> run;
  } calls[] = {
      {"read", [](DosFiles& f, const Text& name) { return f.Open(name, 0x20); }},
      {"write", [](DosFiles& f, const Text& name) { return f.Open(name, 0x21); }},
      {"read-write", [](DosFiles& f, const Text& name) { return f.Open(name, 0x02); }},
      {"create", [](DosFiles& f, const Text& name) { return f.Create(name, 0); }},
  };
  for (const Text name : {"PIPE.DAT", "zero.dat", "NULL.DAT"}) {
    for (const Call& call : calls) {
      // The open runs on its own thread so that one stuck on the pipe is noticed instead of
      // hanging the suite. On a time-out the pipe must be released first, because get() waits
      // without limit. It also ends the thread's use of files before the checks below.
      auto opening = std::async(std::launch::async, [&] { return call.run(*files, name); });
      // Generous, as the suite may run under load: only an open that waits for the pipe's
      // other end takes this long.
      if (opening.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
        dir.ReleaseFifo(name);
        ADD_FAILURE() << call.name << " " << name << " waited for the pipe's other end";
      }
      const DosResult<uint16_t> opened = opening.get();
      EXPECT_EQ(opened.error, dos_error::kAccessDenied) << call.name << " " << name;
      if (opened.ok()) files->Close(opened.value);
      // Handle 5 is the first one an open would take, so a refused open must leave it free.
      EXPECT_FALSE(files->IsOpen(5)) << call.name << " " << name;
    }
  }
  EXPECT_EQ(dosCalls.calls(dos_function::kRead), 0u);
}

TEST_F(DosFilesTest, CallsAreCountedAndLogged) {
  dir.Write("L.TXT", "log");
  dosCalls.RecordCalls(true);
  const uint16_t handle = MustOpen("L.TXT", 0xA0);
  uint8_t buffer[8];
  files->Read(handle, std::span<uint8_t>(buffer));
  files->Close(handle);
  ASSERT_EQ(dosCalls.callLog().size(), 3u);
  EXPECT_EQ(dosCalls.callLog()[0].function, dos_function::kOpen);
  EXPECT_EQ(dosCalls.callLog()[0].al, 0xA0);
  // The log holds the count asked for, 8, not the 3 bytes that were there, and AL as the program
  // passed it, with its sharing and inherit bits.
  EXPECT_EQ(dosCalls.callLog()[1].count, 8);
  EXPECT_EQ(dosCalls.calls(dos_function::kRead), 1u);
}

// A critical-error handler that answers from a script and remembers what DOS told it.
struct ScriptedCriticalHandler {
  // The registered function captures this, so the object must stay where it was built. It must
  // also end before the machine does, as its destructor unregisters the address there; a local in
  // a test body meets both.
  explicit ScriptedCriticalHandler(Machine& machine) : machine(machine) {
    address = machine.handlers.Register([this](Registers& registers) {
      seen.push_back(registers);
      // Picks the answer for this call and repeats the last one when the script runs out: with two
      // answers, calls 1, 2 and 3 use entries 0, 1 and 1. The list must not be empty, or the
      // subtraction wraps to a huge index.
      const size_t turn = std::min(seen.size(), answers.size()) - 1;
      registers.set_al(static_cast<uint8_t>(answers[turn]));
    });
    machine.DosSetVector(kCriticalErrorVector, address);
  }
  ~ScriptedCriticalHandler() { machine.handlers.Unregister(address); }

  Machine& machine;
  FarPtr address;
  std::vector<CriticalAction> answers{CriticalAction::kIgnore};
  std::vector<Registers> seen;
};

TEST_F(DosFilesTest, CriticalErrorsGoThroughInterrupt24h) {
  dir.Write("E.TXT", "e");
  const uint16_t handle = MustOpen("E.TXT", 2);
  ScriptedCriticalHandler handler(test.machine);

  // The medium is gone for as many tries as the case says.
  struct Case {
    // With retry then ignore and two failures, the first write fails, the retry fails, and ignore
    // ends it with no error and a count of 0. A value that is no known action, such as 7, counts
    // as fail.
    std::vector<CriticalAction> answers;
    int failing;
    uint16_t error;
    size_t handlerCalls;
    bool written;
  } cases[] = {
      // DOS carries on as if the write had worked; nothing got there, and the count says so.
      {{CriticalAction::kIgnore}, 1, 0, 1, false},
      {{CriticalAction::kFail}, 1, dos_error::kFailOnCriticalError, 1, false},
      {{CriticalAction::kRetry, CriticalAction::kIgnore}, 2, 0, 2, false},
      {{CriticalAction::kRetry}, 1, 0, 1, true},  // the retry finds the device well
      {{static_cast<CriticalAction>(7)}, 1, dos_error::kFailOnCriticalError, 1, false},
  };
  for (const Case& c : cases) {
    handler.answers = c.answers;
    handler.seen.clear();
    // Puts "e" back, since the retry case leaves "W" behind. It has to come before the fault is
    // armed, or this write would use it up.
    files->Seek(handle, 0, kSeekFromStart);
    files->Write(handle, Bytes("e"));
    files->Seek(handle, 0, kSeekFromStart);
    disk.Fail(Call::kWrite, FileFault::kNoMedium, c.failing);
    const DosResult<uint16_t> put = files->Write(handle, Bytes("W"));
    EXPECT_EQ(put.error, c.error);
    if (put.ok()) {
      EXPECT_EQ(put.value, c.written ? 1 : 0);
    }
    ASSERT_EQ(handler.seen.size(), c.handlerCalls);
    EXPECT_EQ(handler.seen[0].di, critical_error::kDriveNotReady);
    EXPECT_EQ(handler.seen[0].al(), kCriticalDriveC);
    EXPECT_EQ(handler.seen[0].ah(), kCriticalWriteOperation | kCriticalAreaData |
                                        kCriticalFailAllowed | kCriticalRetryAllowed |
                                        kCriticalIgnoreAllowed);
    EXPECT_EQ(dir.Read("E.TXT"), c.written ? "W" : "e");
  }
}

TEST_F(DosFilesTest, HostFaultsAreTheCriticalErrorsDosWouldRaise) {
  dir.Write("E.TXT", "e");
  ScriptedCriticalHandler handler(test.machine);
  struct Case {
    Call call;
    FileFault fault;
    uint16_t errorNumber;
  } cases[] = {
      {Call::kRead, FileFault::kDeviceError, critical_error::kGeneralFailure},
      {Call::kRead, FileFault::kNoMedium, critical_error::kDriveNotReady},
      {Call::kWrite, FileFault::kReadOnlyDisk, critical_error::kWriteProtected},
      {Call::kClose, FileFault::kDeviceError, critical_error::kWriteFault},
      {Call::kClose, FileFault::kNoSpace, critical_error::kWriteFault},
      {Call::kClose, FileFault::kReadOnlyDisk, critical_error::kWriteProtected},
      {Call::kOpen, FileFault::kNoMedium, critical_error::kDriveNotReady},
  };
  for (const Case& c : cases) {
    handler.seen.clear();
    // Each round makes the same run of calls with just one set to fail, and the handler's default
    // answer is ignore, so exactly one critical error is expected. If the open gives no handle,
    // the other calls are skipped.
    disk.Fail(c.call, c.fault);
    const DosResult<uint16_t> opened = files->Open("E.TXT", 2);
    if (opened.ok()) {
      uint8_t byte;
      files->Read(opened.value, std::span<uint8_t>(&byte, 1));
      files->Write(opened.value, Bytes("x"));
      files->Close(opened.value);
    }
    ASSERT_EQ(handler.seen.size(), 1u) << int(c.call) << " " << int(c.fault);
    EXPECT_EQ(handler.seen[0].di, c.errorNumber) << int(c.call) << " " << int(c.fault);
    // No handle may be left over, neither from a failed open nor from a close whose error was
    // ignored.
    for (uint16_t handle = 5; handle < files->handleTableSize(); ++handle) {
      EXPECT_FALSE(files->IsOpen(handle)) << int(c.call) << " " << int(c.fault);
    }
  }
}

TEST_F(DosFilesTest, ACloseLetsGoOfTheHandleUnlessItFails) {
  dir.Write("C.TXT", "c");
  ScriptedCriticalHandler handler(test.machine);
  struct Case {
    std::vector<CriticalAction> answers;
    uint16_t error;
    bool kept;
    size_t handlerCalls;
  } cases[] = {
      {{CriticalAction::kIgnore}, 0, false, 1},
      {{CriticalAction::kFail}, dos_error::kFailOnCriticalError, true, 1},
      // Nothing is left to write once the host let go: a retry meets the same loss.
      {{CriticalAction::kRetry, CriticalAction::kFail}, dos_error::kFailOnCriticalError, true, 2},
      {{CriticalAction::kRetry, CriticalAction::kIgnore}, 0, false, 2},
  };
  for (const Case& c : cases) {
    handler.answers = c.answers;
    handler.seen.clear();
    const uint16_t handle = MustOpen("C.TXT", 2);
    // Noted while the handle is open, because afterwards the descriptor is the only way to see
    // that the host's side is closed, even when DOS keeps the handle.
    const int fd = files->HostDescriptor(handle);
    disk.Fail(Call::kClose, FileFault::kDeviceError);
    EXPECT_EQ(files->Close(handle).error, c.error);
    EXPECT_EQ(handler.seen.size(), c.handlerCalls);
    EXPECT_FALSE(testing::DescriptorOpen(fd));
    EXPECT_EQ(files->IsOpen(handle), c.kept);
    if (c.kept) {
      // The handle is still DOS's, so no other open gets its number; only its close is left.
      const uint16_t other = MustOpen("C.TXT", 0);
      EXPECT_NE(other, handle);
      files->Close(other);
      uint8_t byte;
      EXPECT_EQ(files->Read(handle, std::span<uint8_t>(&byte, 1)).error, dos_error::kAccessDenied);
      EXPECT_EQ(files->Write(handle, Bytes("x")).error, dos_error::kAccessDenied);
      EXPECT_EQ(files->Seek(handle, 0, kSeekFromEnd).error, dos_error::kAccessDenied);
      EXPECT_EQ(files->Duplicate(handle).error, dos_error::kAccessDenied);
      // The host's file is already gone, so this second close has nothing left that can fail and
      // just frees the number.
      EXPECT_EQ(files->Close(handle).error, 0);
      EXPECT_FALSE(files->IsOpen(handle));
    }
    // A handle DOS has let go of is one it no longer knows.
    EXPECT_EQ(files->Close(handle).error, dos_error::kInvalidHandle);
  }
  EXPECT_EQ(dir.Read("C.TXT"), "c");
}

TEST_F(DosFilesTest, CriticalErrorFlagsFollowTheVersionAndTheRequest) {
  DosFileSettings settings;
  settings.versionMajor = 3;
  settings.versionMinor = 0;
  Reset(settings);
  dir.Write("E.TXT", "e");
  const uint16_t handle = MustOpen("E.TXT", 0);
  ScriptedCriticalHandler handler(test.machine);
  disk.Fail(Call::kRead, FileFault::kDeviceError);
  uint8_t byte;
  const DosResult<uint16_t> read = files->Read(handle, std::span<uint8_t>(&byte, 1));
  EXPECT_EQ(read.error, 0);
  EXPECT_EQ(read.value, 0);
  ASSERT_EQ(handler.seen.size(), 1u);
  // Version 3.0 doesn't tell the handler which answers are allowed, so the fail, retry and ignore
  // flags seen under the default version are absent. The write flag is missing because this was a
  // read; the close below sets it and names the directory area.
  EXPECT_EQ(handler.seen[0].ah(), kCriticalAreaData);
  disk.Fail(Call::kClose, FileFault::kReadOnlyDisk);
  EXPECT_EQ(files->Close(handle).error, 0);
  ASSERT_EQ(handler.seen.size(), 2u);
  EXPECT_EQ(handler.seen[1].ah(), kCriticalAreaDirectory | kCriticalWriteOperation);
}

TEST_F(DosFilesTest, AbortEndsTheProgram) {
  dir.Write("E.TXT", "e");
  const uint16_t handle = MustOpen("E.TXT", 0);
  ScriptedCriticalHandler handler(test.machine);
  handler.answers = {CriticalAction::kAbort};
  disk.Fail(Call::kRead, FileFault::kDeviceError);
  uint8_t byte;
  // Abort doesn't return an error but leaves the read as a ProgramExit exception, so the line
  // after the read is reached only if that goes wrong.
  try {
    files->Read(handle, std::span<uint8_t>(&byte, 1));
    ADD_FAILURE() << "the read came back";
  } catch (const ProgramExit& exit) {
    EXPECT_EQ(exit.exitCode, kCriticalAbortExitCode);
  }
}

TEST_F(DosFilesTest, WithoutAHandlerOfItsOwnTheProgramsCallsFail) {
  dir.Write("E.TXT", "e");
  const uint16_t handle = MustOpen("E.TXT", 0);
  // No handler is installed here, so the error is answered as if by fail and the read reports it
  // to the program.
  disk.Fail(Call::kRead, FileFault::kNoMedium);
  uint8_t byte;
  EXPECT_EQ(files->Read(handle, std::span<uint8_t>(&byte, 1)).error,
            dos_error::kFailOnCriticalError);
}

TEST_F(DosFilesTest, TheEndClosesEveryFile) {
  dir.Write("A.TXT", "a");
  const int fd = files->HostDescriptor(MustOpen("A.TXT", 0));
  ASSERT_TRUE(testing::DescriptorOpen(fd));
  // Destroying DosFiles stands for the program's end. Descriptor 1 is checked afterwards because
  // the standard handles belong to the host process and must survive.
  files.reset();
  EXPECT_FALSE(testing::DescriptorOpen(fd));
  EXPECT_TRUE(testing::DescriptorOpen(1));
}

}  // namespace
}  // namespace varlisk
