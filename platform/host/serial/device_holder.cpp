#include "platform/host/serial/device_holder.h"

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string_view>
#include <vector>

#include "platform/host/serial/proc_files.h"
#include "platform/host/serial/proc_records.h"
#include "platform/host/text/terminal_text.h"
#include "platform/host/text/utf8.h"

namespace varlisk::host {

namespace {

constexpr const char* kLockFolders[] = {"/var/lock", "/run/lock"};

std::string ProcFile(int pid, const char* name) {
  return "/proc/" + std::to_string(pid) + "/" + name;
}

// The state letter and parent of a process from /proc/<pid>/stat; false when it has gone.
// The command name stands in parentheses and may itself hold blanks and parentheses.
bool ReadStat(int pid, char& state, int& parent) {
  // Whole: a name may hold a line end too.
  ProcessStat stat;
  if (!ParseProcessStat(WholeFile(ProcFile(pid, "stat").c_str()), stat) || stat.parent < 0 ||
      stat.parent > INT32_MAX) {
    return false;
  }
  state = stat.state;
  parent = static_cast<int>(stat.parent);
  return true;
}

std::set<int> SelfAndAncestors() {
  std::set<int> chain;
  for (int pid = static_cast<int>(getpid()); pid > 0 && chain.insert(pid).second;) {
    char state = 0;
    int parent = 0;
    if (!ReadStat(pid, state, parent)) break;
    pid = parent;
  }
  return chain;
}

std::string CommandName(int pid) {
  std::string name = WholeFile(ProcFile(pid, "comm").c_str());
  name.erase(std::min(name.find('\n'), name.size()));
  return name;
}

// A lock, exclusive or shared, of any kind, held on the device's inode: either keeps our
// exclusive lock off. pid is the taker's, or 0 or less for one taken in another pid namespace or
// an open-file lock.
bool LockOn(std::string_view line, const struct stat& device, long long& pid) {
  LockRecord lock;
  if (!ParseLockRecord(line, lock)) return false;
  pid = lock.pid;
  return lock.fsMajor == major(device.st_dev) && lock.fsMinor == minor(device.st_dev) &&
         lock.inode == device.st_ino;
}

struct DeviceLocks {
  std::vector<int> takers;    // live or not
  bool takerUnknown = false;  // a lock whose taker shows no process number
};

DeviceLocks LocksOn(const struct stat& device) {
  DeviceLocks locks;
  const std::string listed = WholeFile("/proc/locks");
  Lines lines(listed);
  for (std::string_view line; lines.Next(line);) {
    long long pid = 0;
    if (!LockOn(line, device, pid)) continue;
    if (pid > 0 && pid <= INT32_MAX) {
      locks.takers.push_back(static_cast<int>(pid));
    } else {
      locks.takerUnknown = true;
    }
  }
  return locks;
}

// A lock outlives its taker when a child keeps the descriptor (a program that went into the
// background); then the processes whose descriptors carry it hold it. Only those we may look at.
std::vector<int> KeepersOfLock(const struct stat& device) {
  std::vector<int> keepers;
  ForEachFolderEntry("/proc", [&](const char* name) {
    long long pid = 0;
    if (!ParseDecimal(name, pid) || pid <= 0 || pid > INT32_MAX) return true;
    const std::string descriptors = std::string("/proc/") + name + "/fdinfo";
    ForEachFolderEntry(descriptors.c_str(), [&](const char* descriptor) {
      constexpr std::string_view kLock = "lock:";
      const std::string info = WholeFile((descriptors + "/" + descriptor).c_str());
      Lines lines(info);
      bool carries = false;
      for (std::string_view line; !carries && lines.Next(line);) {
        long long taker = 0;
        carries = line.substr(0, kLock.size()) == kLock &&
                  LockOn(line.substr(kLock.size()), device, taker);
      }
      if (carries) keepers.push_back(static_cast<int>(pid));
      return !carries;
    });
    return true;
  });
  return keepers;
}

// The process a UUCP lock file names: "%10d\n" in ASCII (the usual form), or the four bytes of
// a native int (the old binary form); 0 when it names none.
int ProcessOfLockFile(const std::string& path) {
  char bytes[64] = {};
  const std::string text = WholeFile(path.c_str(), sizeof bytes - 1);
  std::memcpy(bytes, text.data(), text.size());
  if (text.size() == 4) {
    int32_t binary = 0;
    std::memcpy(&binary, bytes, sizeof binary);
    const bool printable = std::all_of(
        bytes, bytes + 4, [](char c) { return c == ' ' || c == '\n' || (c >= '0' && c <= '9'); });
    if (!printable) return binary > 0 ? binary : 0;
  }
  const long pid = std::strtol(bytes, nullptr, 10);
  return pid > 0 && pid <= INT32_MAX ? static_cast<int>(pid) : 0;
}

// The names a lock file may carry: the device's last component ("ttyS0", the UUCP form) and its
// path below /dev with '/' as '_' ("pts_3", minicom's form), for the device as named and, behind
// a link, as it really is.
std::vector<std::string> LockNames(const std::string& devicePath) {
  std::vector<std::string> names;
  auto add = [&names](std::string name) {
    if (name.empty() || std::find(names.begin(), names.end(), name) != names.end()) return;
    names.push_back(std::move(name));
  };
  auto addForms = [&add](const std::string& path) {
    const size_t slash = path.rfind('/');
    add(slash == std::string::npos ? path : path.substr(slash + 1));
    constexpr std::string_view kDev = "/dev/";
    if (path.compare(0, kDev.size(), kDev) == 0) {
      std::string below = path.substr(kDev.size());
      std::replace(below.begin(), below.end(), '/', '_');
      add(below);
    }
  };
  addForms(devicePath);
  char real[PATH_MAX];
  if (realpath(devicePath.c_str(), real) != nullptr) addForms(real);
  return names;
}

// Who, other than those in ours, holds a lock on the device: pid 0 for nobody, kUnseenHolder
// for a lock whose taker has gone (or cannot be seen) and that no process we may look at carries.
DeviceHolder HolderOfLocks(const struct stat& device, const std::set<int>& ours) {
  auto foreign = [&ours](int pid) { return pid > 0 && ours.count(pid) == 0 && ProcessAlive(pid); };
  const DeviceLocks locks = LocksOn(device);
  bool orphaned = locks.takerUnknown;
  for (const int pid : locks.takers) {
    if (foreign(pid)) return DeviceHolder{pid, CommandName(pid)};
    orphaned = orphaned || !ProcessAlive(pid);
  }
  if (!orphaned) return DeviceHolder{};
  const std::vector<int> keepers = KeepersOfLock(device);
  bool keptByUs = false;
  for (const int pid : keepers) {
    if (foreign(pid)) return DeviceHolder{pid, CommandName(pid)};
    keptByUs = keptByUs || ours.count(pid) != 0;
  }
  return keptByUs ? DeviceHolder{} : DeviceHolder{kUnseenHolder, {}};
}

}  // namespace

bool ProcessAlive(int pid) {
  char state = 0;
  int parent = 0;
  return pid > 0 && ReadStat(pid, state, parent) && state != 'Z' && state != 'X';
}

DeviceHolder HolderOfProcess(int pid) {
  return DeviceHolder{pid, CommandName(pid)};
}

bool OursOrAncestor(int pid) {
  return SelfAndAncestors().count(pid) != 0;
}

int LockFileProcess(const std::string& path) {
  return ProcessOfLockFile(path);
}

std::string HeldByText(const DeviceHolder& holder) {
  if (holder.pid == kUnseenHolder) return "held by another program";
  const std::string name =
      TerminalText(holder.program, {Replacement::kQuestionMark, HostUsesUtf8()});
  const std::string process = "process " + std::to_string(holder.pid);
  return name.empty() ? "held by " + process : "held by " + name + " (" + process + ")";
}

DeviceHolder LockHolder(int fd) {
  struct stat device {};
  if (fstat(fd, &device) != 0) return DeviceHolder{kUnseenHolder, {}};
  return HolderOfLocks(device, SelfAndAncestors());
}

DeviceHolder ForeignHolder(const std::string& devicePath) {
  const std::set<int> ours = SelfAndAncestors();
  auto foreign = [&ours](int pid) { return pid > 0 && ours.count(pid) == 0 && ProcessAlive(pid); };

  struct stat device {};
  if (stat(devicePath.c_str(), &device) == 0) {
    const DeviceHolder locker = HolderOfLocks(device, ours);
    if (locker.pid > 0) return locker;
  }
  for (const char* folder : kLockFolders) {
    for (const std::string& name : LockNames(devicePath)) {
      const int pid = ProcessOfLockFile(std::string(folder) + "/LCK.." + name);
      if (foreign(pid)) return DeviceHolder{pid, CommandName(pid)};
    }
  }
  return DeviceHolder{};
}

}  // namespace varlisk::host
