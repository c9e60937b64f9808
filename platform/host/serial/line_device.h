#pragma once
// Whether a host device may be used as a serial line, decided once for the launcher and the
// transfer adapter alike, and before the device is opened for reading or writing: a terminal
// device, not our controlling terminal, never the system's console (its kernel messages and login
// are on it, and opening a tty already raises its modem lines). A regular file or a FIFO named
// by mistake is never opened, so nothing is ever written into it.
//
// The device is first opened by path only (O_PATH: no driver is involved), looked at, and then
// opened through that very descriptor: a name swapped for another file between the look and the
// open still opens what was looked at.

#include <termios.h>

#include <string>

namespace varlisk::host {

enum class LineRefusal {
  kNone,
  kCannotOpen,    // problem: the host's words ("No such file or directory")
  kNotATerminal,  // a regular file, a FIFO, a device without terminal settings
  kOwnTerminal,   // our controlling terminal (or /dev/tty, which stands for it)
  kConsole,       // the system's console
};

struct LineDevice {
  int fd = -1;  // open for reading and writing, O_NOCTTY | O_NONBLOCK | O_CLOEXEC; or -1
  LineRefusal refusal = LineRefusal::kNone;
  std::string problem;  // why not, in the words the user is shown
  int error = 0;        // kCannotOpen: the host's error number
  termios modes{};      // the device's settings as opened (read to tell that it is a terminal)
};

// Set to a file in the form of /proc/consoles to say which devices are the console (tests).
inline constexpr const char* kConsoleListVariable = "VARLISK_CONSOLE_LIST";

LineDevice OpenLineDevice(const std::string& path);

}  // namespace varlisk::host
