// The terminal's modes changed at start, at a hand-over and at the end on a terminal that
// refuses some of them: each refusal is said once the terminal is back, the give-back's with
// the way to mend it, and none is ignored. The terminal runs in a child of its own, as the
// program's standard input and output.

#include <errno.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/host/terminal/terminal.h"
#include "platform/host/tty/tty_modes.h"
#include "tests/support/terminal/console_pty.h"

namespace varlisk::host {
namespace {

int RefuseWithIoError(int, int, const termios*) {
  errno = EIO;
  return -1;
}
// Takes the raw keys (no minimum read), refuses the modes the terminal had (the test's pty is
// raw with a minimum read of one).
int RefuseGivingBack(int fd, int when, const termios* wanted) {
  if (wanted->c_cc[VMIN] != 0) return RefuseWithIoError(fd, when, wanted);
  return tcsetattr(fd, when, wanted);
}

// What the terminal shows when a HostTerminal lives and ends in a child on it.
std::string RunTerminal(TtySetModesCall call, bool handOver) {
  testing::TestPty pty(24, 80);
  const pid_t child = fork();
  if (child == 0) {
    dup2(pty.terminalFd(), 0);
    dup2(pty.terminalFd(), 1);
    setenv("TERM", "xterm", 1);
    ReplaceTtySetModesCall(call);
    try {
      HostTerminal terminal;
      if (handOver) {
        terminal.HandOver();
        terminal.TakeBack();
      }
    } catch (...) {
      _exit(2);
    }
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  return pty.ReadAvailable();
}

const std::string kRawKeysNote =
    std::string("varlisk: the terminal's settings were not taken for raw keys: tcsetattr: ") +
    strerror(EIO);
const std::string kHandOverNote =
    std::string("varlisk: the terminal's settings were not taken for another program: ") +
    "tcsetattr: " + strerror(EIO);
const std::string kGiveBackNote =
    "varlisk: the terminal's settings could not be put back as they were found; type stty sane "
    "and Enter (it may not show) to set them right\n";

TEST(TerminalModes, EveryRefusedChangeIsSaidAfterExit) {
  struct Case {
    const char* terminal;
    TtySetModesCall call;
    bool handOver;
    bool rawKeysNoted;
    bool handOverNoted;
    bool giveBackNoted;
  };
  const Case cases[] = {
      {"takes everything", &::tcsetattr, true, false, false, false},
      {"refuses everything", &RefuseWithIoError, false, true, false, true},
      {"refuses the give-back", &RefuseGivingBack, false, false, false, true},
      {"refuses the hand-over and the give-back", &RefuseGivingBack, true, false, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.terminal);
    const std::string shown = RunTerminal(c.call, c.handOver);
    EXPECT_EQ(shown.find(kRawKeysNote) != std::string::npos, c.rawKeysNoted) << shown;
    EXPECT_EQ(shown.find(kHandOverNote) != std::string::npos, c.handOverNoted) << shown;
    const size_t giveBack = shown.find(kGiveBackNote);
    EXPECT_EQ(giveBack != std::string::npos, c.giveBackNoted) << shown;
    // Said last, after the screen was given back: it stays readable under the prompt.
    if (giveBack != std::string::npos) {
      EXPECT_EQ(giveBack + kGiveBackNote.size(), shown.size());
    }
  }
}

}  // namespace
}  // namespace varlisk::host
