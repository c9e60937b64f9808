#include "platform/host/serial/line_device.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>

#include "platform/host/serial/proc_files.h"
#include "platform/host/serial/proc_records.h"

namespace varlisk::host {

namespace {

constexpr const char* kNotATerminalText = "not a serial device (no terminal settings)";
constexpr const char* kOwnTerminalText = "the terminal this program runs on, not a serial line";
constexpr const char* kConsoleText = "the system's console, which is never opened as a serial line";
constexpr const char* kSwappedText = "it changed while it was being opened";

// /dev/tty is whatever terminal the opener runs on; /dev/console is the console.
constexpr unsigned kTtyAuxMajor = 5;
constexpr unsigned kOwnTtyMinor = 0;
constexpr unsigned kConsoleMinor = 1;
constexpr unsigned kPtmxMinor = 2;  // /dev/ptmx: each open is the master of a new pty
// The old BSD ptys' master sides (pty[p-za-e][0-9a-f]) and slave sides (tty[p-za-e][0-9a-f]).
constexpr unsigned kBsdPtyMasterMajor = 2;
constexpr unsigned kBsdPtySlaveMajor = 3;
// The slave sides of /dev/ptmx's ptys (/dev/pts/N).
constexpr unsigned kPtySlaveFirstMajor = 136;
constexpr unsigned kPtySlaveLastMajor = 143;
// The virtual consoles: a console on one of them (tty0 and the like) writes to them all.
constexpr unsigned kVirtualConsoleMajor = 4;
constexpr unsigned kVirtualConsoleLast = 63;

bool SameDevice(dev_t a, dev_t b) {
  return major(a) == major(b) && minor(a) == minor(b);
}

bool OnVirtualConsole(dev_t device) {
  return major(device) == kVirtualConsoleMajor && minor(device) <= kVirtualConsoleLast;
}

// Whether a console's number names device.
bool NamesDevice(const DeviceNumber& number, dev_t device) {
  const dev_t listed = makedev(number.major, number.minor);
  return SameDevice(listed, device) || (OnVirtualConsole(listed) && OnVirtualConsole(device));
}

// A pty's slave side; no console is ever registered on one.
bool IsPtySlave(dev_t device) {
  return (major(device) >= kPtySlaveFirstMajor && major(device) <= kPtySlaveLastMajor) ||
         major(device) == kBsdPtySlaveMajor;
}

// /proc/consoles: one console a line, its device number last ("ttyS0 -W- (EC p a) 4:64").
// Where it cannot be read, the kernel's list of active consoles by name, each name's number from
// its class entry. A list named in place of the kernel's is read for every device.
bool IsSystemConsole(dev_t device) {
  if (SameDevice(device, makedev(kTtyAuxMajor, kConsoleMinor))) return true;
  const char* listed = std::getenv(kConsoleListVariable);
  const bool kernelsList = listed == nullptr || *listed == '\0';
  if (kernelsList && IsPtySlave(device)) return false;
  const std::string consoles = WholeFile(kernelsList ? "/proc/consoles" : listed);
  bool anyListed = false;
  Lines lines(consoles);
  for (std::string_view line; lines.Next(line);) {
    const ConsoleRecord console = ParseConsoleLine(line);
    anyListed = anyListed || console.listed;
    if (console.numbered && NamesDevice(console.device, device)) return true;
  }
  if (anyListed || listed != nullptr) return false;
  const std::string active = WholeFile("/sys/class/tty/console/active");
  Fields names(active);
  for (std::string_view name; names.Next(name);) {
    if (name.find('/') != std::string_view::npos || name == "." || name == "..") continue;
    const std::string entry = "/sys/class/tty/" + std::string(name) + "/dev";
    std::string text = WholeFile(entry.c_str());
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    DeviceNumber number;
    if (ParseDeviceNumber(text, number) && NamesDevice(number, device)) return true;
  }
  return false;
}

// A pty's master side: the kernel answers for its slave there, so its own number says nothing.
bool IsPtyMaster(dev_t device) {
  return SameDevice(device, makedev(kTtyAuxMajor, kPtmxMinor)) ||
         major(device) == kBsdPtyMasterMajor;
}

// The controlling terminal's device where a standard descriptor is on it (the usual case: the
// program runs on the terminal it was started from); the kernel tells it by answering TIOCGSID
// there only for the caller's own controlling terminal.
std::optional<dev_t> ControllingTerminalOnStandardDescriptors() {
  std::optional<dev_t> asked;  // the device last asked about: the three are mostly the same
  for (int fd = 0; fd <= 2; ++fd) {
    struct stat seen {};
    pid_t session = 0;
    if (fstat(fd, &seen) != 0 || !S_ISCHR(seen.st_mode) || IsPtyMaster(seen.st_rdev)) continue;
    if (asked && SameDevice(*asked, seen.st_rdev)) continue;
    if (ioctl(fd, TIOCGSID, &session) == 0) return seen.st_rdev;
    asked = seen.st_rdev;
  }
  return std::nullopt;
}

// The controlling terminal: the terminal the program is shown on. (A line handed over on
// standard input, as a communications program hands its port to a transfer program, is not
// it.) Where no standard descriptor is on it, the seventh field of /proc/self/stat (0: none).
bool IsOwnTerminal(dev_t device) {
  if (SameDevice(device, makedev(kTtyAuxMajor, kOwnTtyMinor))) return true;
  if (const std::optional<dev_t> terminal = ControllingTerminalOnStandardDescriptors()) {
    return SameDevice(device, *terminal);
  }
  ProcessStat stat;
  if (!ParseProcessStat(WholeFile("/proc/self/stat"), stat) || stat.terminal == 0) return false;
  // The kernel's encoding of a device number in that field.
  const unsigned long long encoded = static_cast<unsigned long long>(stat.terminal);
  const unsigned terminalMajor = static_cast<unsigned>((encoded >> 8) & 0xFFF);
  const unsigned terminalMinor =
      static_cast<unsigned>((encoded & 0xFF) | ((encoded >> 12) & 0xFFF00));
  return SameDevice(device, makedev(terminalMajor, terminalMinor));
}

// Where the host lists the device by its number (/sys/dev/char), whether it is a tty there: a
// character device of another kind is not even opened (opening some starts what they drive). A
// pty's slave is a tty by its number alone (the numbers are the pty driver's, and the host lists
// none of the newer ones), so it is not looked up; it is told by its terminal settings once open.
bool ListedAsSomethingElse(dev_t device) {
  if (IsPtySlave(device)) return false;
  char entry[64];
  std::snprintf(entry, sizeof entry, "/sys/dev/char/%u:%u/subsystem", major(device), minor(device));
  char target[PATH_MAX];
  const ssize_t length = readlink(entry, target, sizeof target - 1);
  if (length <= 0) return false;
  const std::string_view subsystem(target, static_cast<size_t>(length));
  constexpr std::string_view kTtyClass = "/tty";
  return subsystem.size() < kTtyClass.size() ||
         subsystem.substr(subsystem.size() - kTtyClass.size()) != kTtyClass;
}

LineDevice Refused(LineRefusal refusal, std::string problem) {
  LineDevice refused;
  refused.refusal = refusal;
  refused.problem = std::move(problem);
  return refused;
}

LineDevice CannotOpen(int error) {
  LineDevice refused = Refused(LineRefusal::kCannotOpen, std::strerror(error));
  refused.error = error;
  return refused;
}

// OpenLookedAt's answer for a name that now leads to another file.
constexpr int kSwapped = -2;

// The device looked at, opened for reading and writing: through the descriptor that was looked
// at (its /proc entry leads to that very file, whatever the name leads to by now), or where the
// host has no /proc, by name once more, kept only while it is the same device.
int OpenLookedAt(int looked, const std::string& path, const struct stat& seen) {
  constexpr int kFlags = O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC;
  char self[64];
  std::snprintf(self, sizeof self, "/proc/self/fd/%d", looked);
  if (const int fd = open(self, kFlags); fd >= 0 || errno != ENOENT) return fd;
  const int fd = open(path.c_str(), kFlags);
  if (fd < 0) return -1;
  struct stat opened {};
  if (fstat(fd, &opened) != 0 || opened.st_dev != seen.st_dev || opened.st_ino != seen.st_ino ||
      opened.st_rdev != seen.st_rdev) {
    close(fd);
    return kSwapped;
  }
  return fd;
}

}  // namespace

LineDevice OpenLineDevice(const std::string& path) {
  const int looked = open(path.c_str(), O_PATH | O_CLOEXEC);
  if (looked < 0) return CannotOpen(errno);
  struct stat seen {};
  LineDevice device;
  if (fstat(looked, &seen) != 0) {
    device = CannotOpen(errno);
  } else if (!S_ISCHR(seen.st_mode) || ListedAsSomethingElse(seen.st_rdev)) {
    device = Refused(LineRefusal::kNotATerminal, kNotATerminalText);
  } else if (IsSystemConsole(seen.st_rdev)) {
    device = Refused(LineRefusal::kConsole, kConsoleText);
  } else if (IsOwnTerminal(seen.st_rdev)) {
    device = Refused(LineRefusal::kOwnTerminal, kOwnTerminalText);
  } else if ((device.fd = OpenLookedAt(looked, path, seen)) < 0) {
    device =
        device.fd == kSwapped ? Refused(LineRefusal::kCannotOpen, kSwappedText) : CannotOpen(errno);
  } else {
    // A terminal is what has terminal settings (isatty asks the same).
    if (tcgetattr(device.fd, &device.modes) != 0) {
      close(device.fd);
      device = Refused(LineRefusal::kNotATerminal, kNotATerminalText);
    }
  }
  close(looked);
  return device;
}

}  // namespace varlisk::host
