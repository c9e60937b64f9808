#pragma once
// The port as ours alone, by the two conventions every communications program on the host keeps:
// an exclusive flock on the open device (picocom's) and a UUCP lock file naming our process
// (minicom's: LCK..<path below /dev, '/' as '_'> in /var/lock, or /run/lock where that cannot be
// written, "%10d\n"). The program that started us, or any other ancestor, shares its line with
// us: a launcher started from a communications program's menu, a transfer program started by the
// launcher. A lock file whose process has ended is stale and is removed.
//
// A free port costs one flock, the device's own name read off the open descriptor and one lock
// file created (and where it is named by a link, a look for the lock file of the link's name,
// which minicom locks when given the link); who holds what (/proc/locks, whose
// reading takes the kernel's global file-lock lock, the chain of ancestors, the other names and
// folders a lock file may have) is looked at only when one of them is refused.

#include <string>

#include "platform/host/serial/device_holder.h"

namespace varlisk::host {

class LineClaim {
 public:
  LineClaim() = default;
  // The lock file we wrote goes (the flock goes with the descriptor).
  ~LineClaim();
  LineClaim(const LineClaim&) = delete;
  LineClaim& operator=(const LineClaim&) = delete;

  // fd is devicePath opened. writeLockFile: leave a lock file of our own where none names us or
  // an ancestor, removed again at every way out (also from an ending signal, through the
  // process's clean-ups). False when another program holds the device: holder() says which.
  bool Take(int fd, const std::string& devicePath, bool writeLockFile);
  // Removes our lock file now; async-signal-safe, and done once.
  void Release();

  const DeviceHolder& holder() const { return holder_; }
  // The lock file we wrote, or empty.
  std::string lockFile() const { return lockFile_; }

 private:
  bool TakeLockFile(int fd, const std::string& devicePath, bool writeLockFile);
  static void ReleaseFromCleanup(void* self);

  DeviceHolder holder_;
  char lockFile_[256] = {};  // a fixed buffer: the clean-up may run in a signal handler
  int cleanupSlot_ = -1;
};

// The name of the lock file for a device, as minicom names it ("ttyS0", "pts_3"): of the device
// behind any links, or of the name as given.
std::string LockFileName(const std::string& devicePath, bool behindLinks);

}  // namespace varlisk::host
