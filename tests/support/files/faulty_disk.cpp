/*
 * Puts planned host faults and a limited amount of space in front of the real disk calls. Each
 * override first asks Due whether a rule added by Fail applies; if so the host is left alone,
 * except on a close, and otherwise the call goes on to HostDisk. Writes also pass through Fitting,
 * which cuts them to the room left. Rules, room and counts live in the object and change with each
 * call, so the order of calls decides which one fails.
 */
#include "tests/support/files/faulty_disk.h"

#include <algorithm>

namespace varlisk::testing {

using host::FileFault;
using host::FileResult;

// Rules add up, and the earliest is looked at first. Fail(Call::kRead, fault, 2, 1) lets one read
// through, fails the next two and is then gone.
void FaultyDisk::Fail(Call call, FileFault fault, int times, int after) {
  rules_.push_back(Rule{call, fault, times, after});
}

// The count goes up even if the call then fails. calls_ has no slot for kAny, so only a real kind
// may be passed.
FileFault FaultyDisk::Due(Call call) {
  ++calls_[static_cast<size_t>(call)];
  for (auto rule = rules_.begin(); rule != rules_.end(); ++rule) {
    if (rule->call != call && rule->call != Call::kAny) continue;
    // A waiting rule lets the search go on, so one call can count down several rules; those behind
    // the rule that fires stay as they were.
    if (rule->after > 0) {
      --rule->after;
      continue;
    }
    // Copied first, because erase leaves the iterator invalid.
    const FileFault fault = rule->fault;
    if (--rule->times <= 0) rules_.erase(rule);
    return fault;
  }
  return FileFault::kNone;
}

FileResult<int> FaultyDisk::Open(const std::string& path, const host::FileOpenOptions& options) {
  if (const FileFault fault = Due(Call::kOpen); fault != FileFault::kNone) return {fault, -1};
  return HostDisk::Open(path, options);
}

FileResult<size_t> FaultyDisk::Read(int fd, uint8_t* data, size_t count) {
  if (const FileFault fault = Due(Call::kRead); fault != FileFault::kNone) return {fault, 0};
  return HostDisk::Read(fd, data, count);
}

size_t FaultyDisk::Fitting(int fd, size_t count) {
  if (room_ < 0) return count;
  // Asking HostDisk directly keeps these lookups out of the counts and away from the rules.
  const auto at = HostDisk::Seek(fd, 0, host::SeekOrigin::kCurrent);
  const auto size = HostDisk::Size(fd);
  if (!at.ok() || !size.ok()) return count;
  // Only bytes past the present end use up room: 30 bytes at offset 90 of a 100-byte file grow it
  // by 20. With 5 left, 30 - (20 - 5) = 15 fit.
  const int64_t growth = std::max<int64_t>(0, at.value + static_cast<int64_t>(count) - size.value);
  if (growth <= room_) {
    room_ -= growth;
    return count;
  }
  // A write that starts past the end needs room for the gap too; what is left may be nothing.
  const int64_t fits = std::max<int64_t>(0, static_cast<int64_t>(count) - (growth - room_));
  room_ = 0;
  return static_cast<size_t>(fits);
}

FileResult<size_t> FaultyDisk::Write(int fd, const uint8_t* data, size_t count) {
  if (const FileFault fault = Due(Call::kWrite); fault != FileFault::kNone) return {fault, 0};
  const size_t fits = Fitting(fd, count);
  FileResult<size_t> put = HostDisk::Write(fd, data, fits);
  // The value still tells how many bytes went in; a fault of the host's own is kept.
  if (put.ok() && fits < count) put.fault = FileFault::kNoSpace;
  return put;
}

FileResult<int64_t> FaultyDisk::Seek(int fd, int64_t offset, host::SeekOrigin origin) {
  if (const FileFault fault = Due(Call::kSeek); fault != FileFault::kNone) return {fault, 0};
  return HostDisk::Seek(fd, offset, origin);
}

FileResult<bool> FaultyDisk::Truncate(int fd, int64_t length) {
  if (const FileFault fault = Due(Call::kTruncate); fault != FileFault::kNone) {
    return {fault, false};
  }
  return HostDisk::Truncate(fd, length);
}

FileResult<host::FileIdentity> FaultyDisk::Identify(int fd) {
  if (const FileFault fault = Due(Call::kIdentify); fault != FileFault::kNone) return {fault, {}};
  return HostDisk::Identify(fd);
}

FileResult<int64_t> FaultyDisk::Size(int fd) {
  if (const FileFault fault = Due(Call::kSize); fault != FileFault::kNone) return {fault, 0};
  return HostDisk::Size(fd);
}

FileResult<int64_t> FaultyDisk::ModifiedTime(int fd) {
  if (const FileFault fault = Due(Call::kModifiedTime); fault != FileFault::kNone) {
    return {fault, 0};
  }
  return HostDisk::ModifiedTime(fd);
}

FileResult<bool> FaultyDisk::SetModifiedTime(int fd, int64_t seconds) {
  if (const FileFault fault = Due(Call::kSetModifiedTime); fault != FileFault::kNone) {
    return {fault, false};
  }
  return HostDisk::SetModifiedTime(fd, seconds);
}

FileResult<bool> FaultyDisk::Sync(int fd) {
  if (const FileFault fault = Due(Call::kSync); fault != FileFault::kNone) return {fault, false};
  return HostDisk::Sync(fd);
}

FileResult<int> FaultyDisk::Duplicate(int fd, bool inheritable) {
  if (const FileFault fault = Due(Call::kDuplicate); fault != FileFault::kNone) {
    return {fault, -1};
  }
  return HostDisk::Duplicate(fd, inheritable);
}

FileResult<bool> FaultyDisk::Close(int fd) {
  const FileFault fault = Due(Call::kClose);
  FileResult<bool> closed = HostDisk::Close(fd);
  // The planned fault replaces whatever the host's close reported.
  if (fault != FileFault::kNone) closed.fault = fault;
  return closed;
}

}  // namespace varlisk::testing
