#include "platform/host/terminal/answer_key.h"

#include <errno.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>

#include "platform/host/signals/cleanup.h"
#include "platform/host/terminal/terminal_io.h"
#include "platform/host/tty/tty_modes.h"

namespace varlisk::host {

namespace {

// The terminal's modes before the answer was read, put back by the clean-up too.
struct KeyModes {
  termios found{};
  std::atomic<bool> changed{false};
};
KeyModes keyModes;

// Left without echo, the user types blind: said on standard error, async-signal-safe.
constexpr std::string_view kModesNotGivenBack =
    "the terminal's settings could not be put back after the answer; type stty sane and Enter "
    "(it may not show) to set them right\n";

void GiveBackModes(void*) {
  if (keyModes.changed.exchange(false) &&
      !ApplyTtyModes(STDIN_FILENO, TCSANOW, keyModes.found).ok()) {
    WriteAll(STDERR_FILENO, kModesNotGivenBack);
  }
}

}  // namespace

std::optional<uint8_t> ReadAnswerKey() {
  int slot = -1;
  if (isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &keyModes.found) == 0) {
    termios single = keyModes.found;
    single.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG);
    single.c_cc[VMIN] = 1;
    single.c_cc[VTIME] = 0;
    slot = AddCleanup(&GiveBackModes, nullptr);
    keyModes.changed = true;  // before the change, so that a signal meanwhile gives it back
    // Kept as changed when it took only in part: what it took is given back.
    if (ApplyTtyModes(STDIN_FILENO, TCSANOW, single).step == TtyModesStep::kSetRefused) {
      keyModes.changed = false;
    }
  }
  uint8_t key = 0;
  ssize_t got;
  do {
    got = read(STDIN_FILENO, &key, 1);
  } while (got < 0 && errno == EINTR);
  GiveBackModes(nullptr);
  if (slot >= 0) RemoveCleanup(slot);
  if (got != 1) return std::nullopt;
  return key;
}

}  // namespace varlisk::host
