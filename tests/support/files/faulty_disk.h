#pragma once
// A disk in front of the host's own that fails as a host can: the next calls of one kind come
// back with a host fault (an I/O error, a read-only or missing medium, no space, a file too
// large), and the disk can be full. What DOS's file services make of such a fault is then what
// the program meets. A failing close still lets go of the descriptor, as the host's close does.

#include <array>
#include <cstdint>
#include <vector>

#include "platform/host/files/host_disk.h"

namespace varlisk::testing {

class FaultyDisk final : public host::HostDisk {
 public:
  enum class Call : uint8_t {
    kOpen,
    kRead,
    kWrite,
    kSeek,
    kTruncate,
    kIdentify,
    kSize,
    kModifiedTime,
    kSetModifiedTime,
    kSync,
    kDuplicate,
    kClose,
    kAny,  // for Fail: a call of any kind
  };

  // The next `times` calls of that kind fail with the fault, once `after` of them have gone
  // through. A failing call changes nothing, but a close, which lets go of the descriptor.
  void Fail(Call call, host::FileFault fault, int times = 1, int after = 0);
  // Bytes the disk still takes: a write that would make its file grow past them writes what
  // fits and then meets the full disk (kNoSpace). Negative: no limit.
  void SetRoom(int64_t bytes) { room_ = bytes; }
  int64_t room() const { return room_; }
  // How many calls of that kind reached the disk.
  uint64_t calls(Call call) const { return calls_[static_cast<size_t>(call)]; }

  host::FileResult<int> Open(const std::string& path,
                             const host::FileOpenOptions& options) override;
  host::FileResult<size_t> Read(int fd, uint8_t* data, size_t count) override;
  host::FileResult<size_t> Write(int fd, const uint8_t* data, size_t count) override;
  host::FileResult<int64_t> Seek(int fd, int64_t offset, host::SeekOrigin origin) override;
  host::FileResult<bool> Truncate(int fd, int64_t length) override;
  host::FileResult<host::FileIdentity> Identify(int fd) override;
  host::FileResult<int64_t> Size(int fd) override;
  host::FileResult<int64_t> ModifiedTime(int fd) override;
  host::FileResult<bool> SetModifiedTime(int fd, int64_t seconds) override;
  host::FileResult<bool> Sync(int fd) override;
  host::FileResult<int> Duplicate(int fd, bool inheritable) override;
  host::FileResult<bool> Close(int fd) override;

 private:
  struct Rule {
    Call call;
    host::FileFault fault;
    int times;
    int after;
  };
  // Counts the call; the fault it meets, if one is due.
  host::FileFault Due(Call call);
  // How many of count bytes written at the descriptor's offset still fit.
  size_t Fitting(int fd, size_t count);

  std::vector<Rule> rules_;
  int64_t room_ = -1;
  std::array<uint64_t, static_cast<size_t>(Call::kAny)> calls_{};
};

}  // namespace varlisk::testing
