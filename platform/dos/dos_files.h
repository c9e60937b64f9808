#pragma once
// DOS's file services (interrupt 21h) over host files: create, open, close, read, write, move
// the file pointer, duplicate, date and time, handle count, commit, and the version query.
// Each service returns DOS's error code, or 0 with its result.
//
// As on DOS:
// - the program has a table of 20 handles, 0 to 4 (input, output, error, AUX, PRN) in use from
//   the start, until function 67h changes its size;
// - a handle opened without the no-inherit bit stays open in child programs;
// - the sharing modes are kept among the program's own handles (error 32 on a clash);
// - a write of 0 bytes cuts or extends the file at the file pointer;
// - a full disk gives a short write, not an error;
// - only plain files open: a pipe, a device or a socket is refused at once with error 5, as
//   DOS refuses what is not a file;
// - a handle's file pointer is kept with the handle (shared with its duplicates), as in DOS's
//   file entry; a handle that child programs inherit asks the host; the size is always the
//   host's, so a file that another program made longer shows its new end;
// - a file holds at most 4 GiB - 1 bytes: a write that would take it further writes nothing;
// - a file's date and time words come back as they were set, fields out of range included,
//   until the file changes;
// - a device failure (read-only file system, I/O error, missing medium; at a close, anything
//   the host could not keep, which is a write fault) is a critical error, handed to the
//   interrupt 24h handler; its answer is honoured: ignore ends the call without an error (with
//   the count of what did get through), retry makes the request again, fail ends the call with
//   error 83, and abort ends the program (exit code kCriticalAbortExitCode) through the one
//   exit path;
// - a close lets go of the handle, unless a critical error during it is answered fail: then the
//   handle stays, and only a later close of it is left to do (the host has let go of the file).
// Until the program installs its own, the interrupt 24h vector points to a handler that
// answers fail, where DOS's command interpreter would have asked the user.

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "platform/core/types.h"
#include "platform/dos/critical_error.h"
#include "platform/dos/dos_file_dates.h"
#include "platform/dos/dos_file_names.h"
#include "platform/dos/dos_file_table.h"
#include "platform/dos/machine.h"
#include "platform/host/files/host_disk.h"
#include "platform/host/files/host_files.h"

namespace varlisk {

// Open mode byte (function 3Dh, AL).
inline constexpr uint8_t kOpenAccessMask = 0x03;  // 0 read, 1 write, 2 read and write
inline constexpr uint8_t kOpenSharingMask = 0x70;
inline constexpr uint8_t kOpenDenyAll = 0x10;
inline constexpr uint8_t kOpenDenyWrite = 0x20;
inline constexpr uint8_t kOpenDenyRead = 0x30;
inline constexpr uint8_t kOpenDenyNone = 0x40;
inline constexpr uint8_t kOpenNoInherit = 0x80;  // the handle is not passed to child programs

// File attribute (function 3Ch, CX).
inline constexpr uint16_t kAttributeReadOnly = 0x01;
inline constexpr uint16_t kAttributeVolumeLabel = 0x08;
inline constexpr uint16_t kAttributeDirectory = 0x10;

// Where function 42h counts from (AL).
inline constexpr uint8_t kSeekFromStart = 0;
inline constexpr uint8_t kSeekFromCurrent = 1;
inline constexpr uint8_t kSeekFromEnd = 2;

// The most bytes a DOS file can hold: its size is a 32-bit number.
inline constexpr int64_t kLargestDosFileSize = 0xFFFFFFFF;

// Function 57h subfunctions (AL).
inline constexpr uint8_t kGetFileDateTime = 0;
inline constexpr uint8_t kSetFileDateTime = 1;

// Function numbers (AH), as a DosFileCall names them.
namespace dos_function {
inline constexpr uint8_t kGetDate = 0x2A;
inline constexpr uint8_t kGetTime = 0x2C;
inline constexpr uint8_t kGetVersion = 0x30;
inline constexpr uint8_t kCreate = 0x3C;
inline constexpr uint8_t kOpen = 0x3D;
inline constexpr uint8_t kClose = 0x3E;
inline constexpr uint8_t kRead = 0x3F;
inline constexpr uint8_t kWrite = 0x40;
inline constexpr uint8_t kSeek = 0x42;
inline constexpr uint8_t kDuplicate = 0x45;
inline constexpr uint8_t kFileDateTime = 0x57;
inline constexpr uint8_t kSetHandleCount = 0x67;
inline constexpr uint8_t kCommit = 0x68;
}  // namespace dos_function

// One service call as AH and the registers name it.
struct DosFileCall {
  uint8_t function = 0;  // AH
  uint8_t al = 0;        // open mode, seek origin, 57h subfunction
  uint16_t handle = 0;   // BX (the count for 67h)
  uint16_t count = 0;    // CX: bytes to read or write, the create attribute
};

// Told of every service call: what a test looks at to see what the program asks of DOS.
class DosCallObserver {
 public:
  virtual void Called(const DosFileCall& call) = 0;

 protected:
  ~DosCallObserver() = default;
};

struct DosFileSettings {
  // What function 30h reports; the minor number as DOS gives it (30 for 3.30).
  uint8_t versionMajor = 5;
  uint8_t versionMinor = 0;
  // The current directory that relative names start from; empty is the host's own.
  std::string currentDirectory;
  // What a name starting with "\" starts from.
  std::string rootDirectory = "/";
  // DOS's clock for the date and time services; empty is the host's local wall clock.
  std::function<host::CalendarTime()> localNow;
  // The disk the files lie on; null: the host's own.
  host::HostDisk* disk = nullptr;
  // Null: nobody is told of the calls.
  DosCallObserver* observer = nullptr;
};

struct DosVersion {
  uint8_t major = 0;  // AL
  uint8_t minor = 0;  // AH
};

struct DosDate {
  uint16_t year = 1980;
  uint8_t month = 1;
  uint8_t day = 1;
  uint8_t weekday = 0;  // 0 is Sunday
};

struct DosTime {
  uint8_t hour = 0;
  uint8_t minute = 0;
  uint8_t second = 0;
  uint8_t hundredths = 0;
};

class DosFiles {
 public:
  explicit DosFiles(Machine& machine, const DosFileSettings& settings = {});
  // The program's end: DOS closes every file still open.
  ~DosFiles();
  DosFiles(const DosFiles&) = delete;
  DosFiles& operator=(const DosFiles&) = delete;

  DosVersion Version();                                              // 30h
  DosResult<uint16_t> Create(const Text& name, uint16_t attribute);  // 3Ch; value = handle
  DosResult<uint16_t> Open(const Text& name, uint8_t mode);          // 3Dh; value = handle
  DosResult<uint16_t> Close(uint16_t handle);                        // 3Eh
  // 3Fh; value = bytes read, 0 at the end of the file.
  DosResult<uint16_t> Read(uint16_t handle, FarPtr buffer, uint16_t count);
  // The same into the program's own data, for the language runtime's own files.
  DosResult<uint16_t> Read(uint16_t handle, std::span<uint8_t> buffer);
  // 40h; value = bytes written, fewer than count when the disk is full. Count 0 cuts or
  // extends the file at the file pointer.
  DosResult<uint16_t> Write(uint16_t handle, FarPtr buffer, uint16_t count);
  DosResult<uint16_t> Write(uint16_t handle, std::span<const uint8_t> bytes);
  // 42h; value = the new file pointer. The pointer is a 32-bit number that wraps, as on DOS.
  DosResult<uint32_t> Seek(uint16_t handle, int32_t offset, uint8_t origin);
  DosResult<uint16_t> Duplicate(uint16_t handle);        // 45h; value = the new handle
  DosResult<DosFileStamp> GetDateTime(uint16_t handle);  // 57h, AL = 0
  DosResult<uint16_t> SetDateTime(uint16_t handle, const DosFileStamp& stamp);  // 57h, AL = 1
  // 67h (DOS 3.30 on): a table of count handles; a table larger than 20 takes a block of DOS
  // memory, one byte per handle.
  DosResult<uint16_t> SetHandleCount(uint16_t count);
  DosResult<uint16_t> Commit(uint16_t handle);  // 68h (DOS 3.30 on)
  DosDate GetDate();                            // 2Ah
  DosTime GetTime();                            // 2Ch

  uint16_t handleTableSize() const { return table_.size(); }
  // Whether handle is open (also one whose close failed), and whether child programs would get
  // it.
  bool IsOpen(uint16_t handle) { return table_.Find(handle) != nullptr; }
  bool IsInheritable(uint16_t handle);
  // The host descriptor behind handle, or -1.
  int HostDescriptor(uint16_t handle);
  const DosFileSettings& settings() const { return settings_; }
  void SetVersion(uint8_t major, uint8_t minor) {
    settings_.versionMajor = major;
    settings_.versionMinor = minor;
  }

 private:
  // One try of a host request: either a DOS outcome, or a critical error whose number is kept
  // and whose value stands if the handler answers ignore.
  template <class T>
  struct Attempt {
    DosResult<T> result;
    int critical = -1;
  };

  template <class T, class Request>
  DosResult<T> RunRequest(const CriticalErrorRequest& kind, Request request);
  template <class T>
  static Attempt<T> Outcome(host::FileFault fault, T value = {});
  static Attempt<uint16_t> CloseOutcome(host::FileFault fault);
  // 0 when a service other than close may use the file; else DOS's answer: 6 for a handle it
  // does not know, 5 for one whose file went with a failed close.
  static uint16_t Unusable(const OpenDosFile* file) {
    if (file == nullptr) return dos_error::kInvalidHandle;
    return file->lost ? dos_error::kAccessDenied : 0;
  }
  void Count(uint8_t function, uint8_t al, uint16_t handle, uint16_t count) {
    if (observer_ != nullptr) observer_->Called(DosFileCall{function, al, handle, count});
  }
  bool VersionAtLeast(uint8_t major, uint8_t minor) const {
    return settings_.versionMajor > major ||
           (settings_.versionMajor == major && settings_.versionMinor >= minor);
  }

  DosResult<uint16_t> OpenResolved(const Text& name, host::FileAccess access, DosSharing sharing,
                                   bool inheritable, bool create, uint16_t attribute);
  DosResult<uint16_t> ReadInto(uint16_t handle, uint8_t* data, uint16_t count);
  DosResult<uint16_t> WriteFrom(uint16_t handle, const uint8_t* data, uint16_t count);
  // The file pointer, from the host when it is not kept.
  host::FileResult<int64_t> PointerOf(OpenDosFile& file);
  // Brings the host's offset to the kept pointer before a transfer.
  host::FileFault SettlePointer(OpenDosFile& file);
  // Moves a kept pointer from the start, the pointer or the end (size); the new pointer.
  static uint32_t MoveKeptPointer(DosFilePointer& pointer, int32_t offset, uint8_t origin,
                                  int64_t size);
  // Counts a transfer of done bytes into the kept pointer; after a fault the host is asked
  // again.
  static void AfterTransfer(OpenDosFile& file, size_t done, bool clean);
  host::CalendarTime Now() const;
  void KeepStamp(const host::FileIdentity& identity, int64_t hostSeconds,
                 const DosFileStamp& stamp);

  Machine& machine_;
  DosFileSettings settings_;
  host::HostDisk& disk_;
  DosCallObserver* observer_;
  DosFileTable table_;
  FarPtr defaultCriticalHandler_;
  uint16_t handleTableSegment_ = 0;  // the DOS block of a table above 20 handles
  std::vector<uint8_t> transfer_;    // between host reads and writes and the machine's memory

  // DOS keeps a file's date and time words as they were given, a month 13 or an hour 25
  // included; the host keeps a moment, which has no such fields. The words last set for a file
  // stand while the host's time of it is still the moment they were turned into.
  struct KeptStamp {
    host::FileIdentity identity;
    int64_t hostSeconds = 0;
    DosFileStamp stamp;
  };
  std::vector<KeptStamp> keptStamps_;
};

}  // namespace varlisk
