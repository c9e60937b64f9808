/*
 * Opens a pseudo-terminal pair of a chosen size in raw mode, collects what reaches its controlling
 * side, and swaps TERM for the life of an object. Both ends stay open until the pair is destroyed,
 * so a pause in the output reads as silence and not as a hang-up.
 */
#include "tests/support/terminal/console_pty.h"

#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

namespace varlisk::testing {

TestPty::TestPty(int rows, int columns) {
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  if (openpty(&controller_, &terminal_, nullptr, nullptr, &size) != 0) {
    throw std::runtime_error("openpty failed");
  }
  // The bytes as sent: no newline translation on the way.
  termios modes{};
  tcgetattr(terminal_, &modes);
  cfmakeraw(&modes);
  tcsetattr(terminal_, TCSANOW, &modes);
}

TestPty::~TestPty() {
  close(terminal_);
  close(controller_);
}

std::string TestPty::ReadAvailable() {
  std::string out;
  char buffer[4096];
  pollfd polled{controller_, POLLIN, 0};
  // Ends after 20 ms without new bytes, so output that pauses longer is left for the next call.
  while (poll(&polled, 1, 20) > 0 && (polled.revents & POLLIN)) {
    const ssize_t count = read(controller_, buffer, sizeof buffer);
    if (count <= 0) break;
    out.append(buffer, static_cast<size_t>(count));
  }
  return out;
}

void TestPty::Resize(int rows, int columns) {
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  ioctl(terminal_, TIOCSWINSZ, &size);
}

TermScope::TermScope(const char* term) {
  if (const char* old = std::getenv("TERM")) {
    // Copied before setenv, which may invalidate the pointer; had_ tells an unset TERM from an
    // empty one.
    old_ = old;
    had_ = true;
  }
  setenv("TERM", term, 1);
}

TermScope::~TermScope() {
  if (had_) {
    setenv("TERM", old_.c_str(), 1);
  } else {
    unsetenv("TERM");
  }
}

}  // namespace varlisk::testing
