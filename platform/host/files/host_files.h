#pragma once
// Host files behind plain types: the disk that DOS's file services stand on. Every call reports
// a host-neutral fault instead of errno, so the machine maps faults to DOS's codes without
// seeing a host header.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace varlisk::host {

enum class FileFault : uint8_t {
  kNone,
  kNotFound,       // the entry does not exist
  kNotADirectory,  // a part of the path is not a directory
  kAccessDenied,   // permissions, or a directory where a file is wanted
  kTooManyOpen,    // the process or the system has no descriptor left
  kBadDescriptor,
  kReadOnlyDisk,  // the file system is mounted read-only
  kDeviceError,   // the device failed (an I/O error)
  kNoMedium,      // the device has no medium, or is gone
  kNoSpace,       // the disk is full
  kInvalid,       // an argument the host refuses
  kOther,
};

template <class T>
struct FileResult {
  FileFault fault = FileFault::kNone;
  T value{};

  bool ok() const { return fault == FileFault::kNone; }
};

enum class FileAccess : uint8_t { kRead, kWrite, kReadWrite };

struct FileOpenOptions {
  FileAccess access = FileAccess::kRead;
  bool create = false;    // make the file when it does not exist
  bool truncate = false;  // cut it to 0 bytes
  // An inheritable descriptor stays open in child programs; the others are closed on exec.
  bool inheritable = true;
  // A file made by this open gets no write permission.
  bool readOnly = false;
};

// Opens a plain file only: a pipe, device or socket is refused with kAccessDenied, and never
// blocks the call.
FileResult<int> OpenHostFile(const std::string& path, const FileOpenOptions& options);
// One read of up to count bytes; fewer at the end of the file.
FileResult<size_t> ReadHostFile(int fd, uint8_t* data, size_t count);
// Writes until all count bytes are out or the host refuses; value counts the bytes written
// before a fault, so a full disk gives a short count with kNoSpace.
FileResult<size_t> WriteHostFile(int fd, const uint8_t* data, size_t count);

enum class SeekOrigin : uint8_t { kStart, kCurrent, kEnd };
// The new offset from the start of the file.
FileResult<int64_t> SeekHostFile(int fd, int64_t offset, SeekOrigin origin);
FileResult<bool> TruncateHostFile(int fd, int64_t length);

// Which file a descriptor names, so that two opens of one file can be recognised.
struct FileIdentity {
  uint64_t device = 0;
  uint64_t inode = 0;
  bool regular = false;  // a plain file, not a terminal, pipe or device
  bool operator==(const FileIdentity&) const = default;
};
FileResult<FileIdentity> IdentifyHostFile(int fd);

// The file's size in bytes; the offset stays.
FileResult<int64_t> HostFileSize(int fd);
// Modification time in seconds since 1970-01-01 UTC.
FileResult<int64_t> HostFileModifiedTime(int fd);
FileResult<bool> SetHostFileModifiedTime(int fd, int64_t seconds);
FileResult<bool> SyncHostFile(int fd);
FileResult<int> DuplicateHostFile(int fd, bool inheritable);
FileResult<bool> CloseHostFile(int fd);

enum class EntryKind : uint8_t { kMissing, kFile, kDirectory, kOther };
EntryKind HostEntryKind(const std::string& path);
// The names in a directory, without "." and "..".
FileResult<std::vector<std::string>> ListHostDirectory(const std::string& path);
// The process's current folder, absolute; empty when the host cannot name it (removed, or
// beyond what a path holds).
std::string HostCurrentFolder();

// A moment on the host's local calendar.
struct CalendarTime {
  int year = 1980;
  int month = 1;  // 1 to 12
  int day = 1;    // 1 to 31
  int hour = 0;
  int minute = 0;
  int second = 0;
};
CalendarTime LocalCalendarTime(int64_t seconds);
// Normalises out-of-range fields the way the C library does (month 13 is January next year).
int64_t SecondsFromLocalCalendar(const CalendarTime& time);
int64_t HostWallClockSeconds();

}  // namespace varlisk::host
