#pragma once
// Who else holds a serial device: the same two conventions every communications program on the
// host keeps, an exclusive lock on the open device (picocom's flock, listed in /proc/locks by the
// device's inode) and a UUCP lock file naming the holder's process (minicom's, in /var/lock or
// /run/lock). The process itself and its ancestors never count: a launcher started from a
// communications program's menu shares the line with it, and the transfer program it starts is
// let through by the same rule.

#include <string>

namespace varlisk::host {

struct DeviceHolder {
  int pid = 0;          // 0: nobody else; kUnseenHolder: another program we cannot see
  std::string program;  // the holder's command name (/proc/<pid>/comm)
};

// A lock on the device whose taker and keepers we cannot see (another user's, another pid
// namespace's): held all the same.
inline constexpr int kUnseenHolder = -1;

// "held by picocom (process 1234)"; the name is the holder's own choice, so it is shown by the
// terminal's rule ('?' for what may not stand, under the host's encoding).
std::string HeldByText(const DeviceHolder& holder);

// A live process other than us and our ancestors that holds devicePath (an exclusive flock on
// the device, seen in /proc/locks by the device's inode, and where its taker has gone, in the
// descriptors of the processes that kept it; or a UUCP lock file LCK..<basename> or
// LCK..<path below /dev, '/' as '_'> in /var/lock or /run/lock, ASCII or binary pid, of a live
// process), or pid 0.
DeviceHolder ForeignHolder(const std::string& devicePath);

// Who holds the lock on the device that refused ours: a lock, exclusive or shared, of a live
// process other than us and our ancestors (by /proc/locks, or where its taker has gone, by the
// descriptors that carry it); kUnseenHolder when no holder can be seen; pid 0 when every holder
// is us or an ancestor. Reading /proc/locks takes the kernel's global file-lock lock: only after
// a refusal. fd is the device opened: the lock is looked for on what was opened, whatever its
// name leads to now.
DeviceHolder LockHolder(int fd);

// The process a UUCP lock file names ("%10d\n", or the four bytes of a native int); 0 when it
// names none or cannot be read.
int LockFileProcess(const std::string& path);
// The process as a holder, with its command name.
DeviceHolder HolderOfProcess(int pid);
// A process that lives (a zombie has ended).
bool ProcessAlive(int pid);
// pid is us or one of our ancestors.
bool OursOrAncestor(int pid);

}  // namespace varlisk::host
