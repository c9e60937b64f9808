#pragma once
// The disk that DOS's file services stand on: the host's file calls on open descriptors, behind
// one seam. The host's own disk is the default; a test puts a disk in front of it that fails as
// a host can (an I/O error, a read-only or full file system), so that what DOS makes of such a
// fault is what the program meets.

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/host/files/host_files.h"

namespace varlisk::host {

class HostDisk {
 public:
  virtual ~HostDisk() = default;

  virtual FileResult<int> Open(const std::string& path, const FileOpenOptions& options) {
    return OpenHostFile(path, options);
  }
  virtual FileResult<size_t> Read(int fd, uint8_t* data, size_t count) {
    return ReadHostFile(fd, data, count);
  }
  virtual FileResult<size_t> Write(int fd, const uint8_t* data, size_t count) {
    return WriteHostFile(fd, data, count);
  }
  virtual FileResult<int64_t> Seek(int fd, int64_t offset, SeekOrigin origin) {
    return SeekHostFile(fd, offset, origin);
  }
  virtual FileResult<bool> Truncate(int fd, int64_t length) { return TruncateHostFile(fd, length); }
  virtual FileResult<FileIdentity> Identify(int fd) { return IdentifyHostFile(fd); }
  virtual FileResult<int64_t> Size(int fd) { return HostFileSize(fd); }
  virtual FileResult<int64_t> ModifiedTime(int fd) { return HostFileModifiedTime(fd); }
  virtual FileResult<bool> SetModifiedTime(int fd, int64_t seconds) {
    return SetHostFileModifiedTime(fd, seconds);
  }
  virtual FileResult<bool> Sync(int fd) { return SyncHostFile(fd); }
  virtual FileResult<int> Duplicate(int fd, bool inheritable) {
    return DuplicateHostFile(fd, inheritable);
  }
  // The host lets go of the descriptor even when it reports a fault: what it still held for the
  // file may not have reached the disk.
  virtual FileResult<bool> Close(int fd) { return CloseHostFile(fd); }
};

// The host's own disk.
HostDisk& TheHostDisk();

}  // namespace varlisk::host
