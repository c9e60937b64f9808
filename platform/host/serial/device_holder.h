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
  int pid = 0;          // 0: nobody else
  std::string program;  // the holder's command name (/proc/<pid>/comm)
};

// A live process other than us and our ancestors that holds devicePath (an exclusive flock on
// the device, seen in /proc/locks by the device's inode, and where its taker has gone, in the
// descriptors of the processes that kept it; or a UUCP lock file LCK..<basename> or
// LCK..<path below /dev, '/' as '_'> in /var/lock or /run/lock, ASCII or binary pid, of a live
// process), or pid 0.
DeviceHolder ForeignHolder(const std::string& devicePath);

}  // namespace varlisk::host
