#include "platform/host/serial/line_claim.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "platform/host/signals/cleanup.h"

namespace varlisk::host {

namespace {

// minicom's and picocom's folder first; the other where that one cannot be written.
constexpr const char* kLockFolders[] = {"/var/lock", "/run/lock"};
// "%10d\n": ten characters and a line end, as minicom and picocom write it.
constexpr size_t kLockTextSize = 11;

// Our process number as a lock file holds it; async-signal-safe.
void LockText(int pid, char (&text)[kLockTextSize + 1]) {
  std::memset(text, ' ', kLockTextSize - 1);
  text[kLockTextSize - 1] = '\n';
  text[kLockTextSize] = '\0';
  for (size_t at = kLockTextSize - 1; at > 0 && pid > 0; pid /= 10) text[--at] = '0' + pid % 10;
}

// Whether the file still holds what we wrote; async-signal-safe.
bool HoldsOurText(const char* path) {
  char ours[kLockTextSize + 1];
  LockText(static_cast<int>(getpid()), ours);
  const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  char found[kLockTextSize + 1] = {};
  const ssize_t got = read(fd, found, sizeof found);
  close(fd);
  return got == static_cast<ssize_t>(kLockTextSize) && std::memcmp(found, ours, kLockTextSize) == 0;
}

enum class Written { kYes, kTaken, kNotHere };

// Creates the lock file, never over one that is there.
Written WriteLockFile(const std::string& path) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) return errno == EEXIST ? Written::kTaken : Written::kNotHere;
  char text[kLockTextSize + 1];
  LockText(static_cast<int>(getpid()), text);
  // Under a file-size limit (ulimit -f 0) the write fails instead of ending the program: the
  // limit is meant for what the program writes, not for a lock.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  struct sigaction before {};
  sigaction(SIGXFSZ, &ignore, &before);
  const bool whole = write(fd, text, kLockTextSize) == static_cast<ssize_t>(kLockTextSize);
  sigaction(SIGXFSZ, &before, nullptr);
  if (close(fd) == 0 && whole) return Written::kYes;
  // Half a lock file names nobody: better none.
  unlink(path.c_str());
  return Written::kNotHere;
}

// The lock file's name for the device at path: below /dev, or the last name.
std::string NameOfPath(std::string path) {
  constexpr std::string_view kDev = "/dev/";
  if (path.compare(0, kDev.size(), kDev) == 0) {
    path.erase(0, kDev.size());
  } else if (const size_t slash = path.rfind('/'); slash != std::string::npos) {
    path.erase(0, slash + 1);
  }
  std::replace(path.begin(), path.end(), '/', '_');
  return path;
}

// The device's own path behind any links: what the host names the open descriptor by (one
// call), or where it cannot (no descriptor, no /proc, a device removed meanwhile), the given
// path resolved link by link.
std::string DevicePathOf(int fd, const std::string& given) {
  char self[64];
  std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
  char target[PATH_MAX];
  const ssize_t length = fd >= 0 ? readlink(self, target, sizeof target - 1) : -1;
  constexpr std::string_view kRemoved = " (deleted)";
  if (length > 0 && target[0] == '/') {
    const std::string_view named(target, static_cast<size_t>(length));
    if (named.size() < kRemoved.size() ||
        named.substr(named.size() - kRemoved.size()) != kRemoved) {
      return std::string(named);
    }
  }
  char real[PATH_MAX];
  return realpath(given.c_str(), real) != nullptr ? real : given;
}

}  // namespace

std::string LockFileName(const std::string& devicePath, bool behindLinks) {
  return NameOfPath(behindLinks ? DevicePathOf(-1, devicePath) : devicePath);
}

LineClaim::~LineClaim() {
  Release();
}

bool LineClaim::Take(int fd, const std::string& devicePath, bool writeLockFile) {
  holder_ = DeviceHolder{};
  // Taken before anything is read: a second program that honours it stays off the line. Where
  // it is refused, only an ancestor's lock lets us share the line.
  if (flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
    holder_ = LockHolder(fd);
    if (holder_.pid != 0) return false;
  }
  return TakeLockFile(fd, devicePath, writeLockFile);
}

bool LineClaim::TakeLockFile(int fd, const std::string& devicePath, bool writeLockFile) {
  const std::string name = "/LCK.." + NameOfPath(DevicePathOf(fd, devicePath));
  // A link's own name is what minicom locks when it is given the link.
  if (const std::string named = "/LCK.." + NameOfPath(devicePath); named != name) {
    for (const char* folder : kLockFolders) {
      const int pid = LockFileProcess(folder + named);
      if (!ProcessAlive(pid) || OursOrAncestor(pid)) continue;
      holder_ = HolderOfProcess(pid);
      return false;
    }
  }
  for (const char* folder : kLockFolders) {
    const std::string path = folder + name;
    // Twice at most: once more after a stale lock file is removed.
    for (int attempt = 0; attempt < 2; ++attempt) {
      if (writeLockFile && path.size() < sizeof lockFile_) {
        const Written written = WriteLockFile(path);
        if (written == Written::kYes) {
          std::memcpy(lockFile_, path.c_str(), path.size() + 1);
          cleanupSlot_ = AddCleanup(&LineClaim::ReleaseFromCleanup, this);
          return true;
        }
        if (written == Written::kNotHere && access(path.c_str(), F_OK) != 0) break;
      }
      const int pid = LockFileProcess(path);
      if (pid == 0 && access(path.c_str(), F_OK) != 0) break;  // none here
      if (ProcessAlive(pid)) {
        if (OursOrAncestor(pid)) return true;
        holder_ = HolderOfProcess(pid);
        return false;
      }
      // Stale: its process has ended (or it names none).
      if (!writeLockFile || unlink(path.c_str()) != 0) break;
    }
  }
  return true;
}

void LineClaim::Release() {
  if (lockFile_[0] == '\0') return;
  RemoveCleanup(cleanupSlot_);
  cleanupSlot_ = -1;
  // Only while it is still ours: a file that a stale-lock rule replaced belongs to another.
  if (HoldsOurText(lockFile_)) unlink(lockFile_);
  lockFile_[0] = '\0';
}

void LineClaim::ReleaseFromCleanup(void* self) {
  static_cast<LineClaim*>(self)->Release();
}

}  // namespace varlisk::host
