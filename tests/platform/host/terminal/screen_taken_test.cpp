// The program's screen is taken with its first frame, in the same write, and given back at every
// way out only where it was taken: an end or an ending signal before any frame leaves the user's
// screen untouched (no switch either way), one after it always switches back. The terminal runs
// in a child of its own, as the program's standard input and output.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/host/terminal/terminal.h"
#include "tests/support/terminal/console_pty.h"

namespace varlisk::host {
namespace {

// xterm's switch to the alternate screen and back, and its clear.
constexpr char kTakeScreen[] = "\x1b[?1049h";
constexpr char kGiveScreenBack[] = "\x1b[?1049l";
constexpr char kClear[] = "\x1b[H\x1b[2J";

size_t Count(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

struct TerminalRun {
  std::string shown;
  bool endedBySignal = false;
  bool modesAsFound = false;
};

TerminalRun RunTerminal(bool showFrame, bool endBySignal) {
  testing::TestPty pty(25, 80);
  termios found{};
  tcgetattr(pty.terminalFd(), &found);
  const pid_t child = fork();
  if (child == 0) {
    dup2(pty.terminalFd(), 0);
    dup2(pty.terminalFd(), 1);
    setenv("TERM", "xterm", 1);
    try {
      HostTerminal terminal;
      if (showFrame) {
        const std::vector<uint8_t> cells(80 * 25 * 2, 0x41);
        const std::vector<uint8_t> written(80 * 25, 1);
        DisplayFrame frame;
        frame.cells = cells;
        frame.written = written;
        terminal.display().Show(frame);
      }
      if (endBySignal) raise(SIGTERM);
    } catch (...) {
      _exit(2);
    }
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  TerminalRun run;
  run.endedBySignal = WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM;
  EXPECT_TRUE(run.endedBySignal || (WIFEXITED(status) && WEXITSTATUS(status) == 0));
  run.shown = pty.ReadAvailable();
  termios after{};
  tcgetattr(pty.terminalFd(), &after);
  run.modesAsFound = after.c_lflag == found.c_lflag && after.c_iflag == found.c_iflag &&
                     after.c_cc[VMIN] == found.c_cc[VMIN];
  return run;
}

TEST(ScreenTaken, WithTheFirstFrameAndGivenBackOnlyWhereTaken) {
  const struct {
    const char* label;
    bool showFrame;
    bool endBySignal;
  } cases[] = {
      {"ends before any frame", false, false},
      {"an ending signal before any frame", false, true},
      {"ends after a frame", true, false},
      {"an ending signal after a frame", true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const TerminalRun run = RunTerminal(c.showFrame, c.endBySignal);
    EXPECT_EQ(run.endedBySignal, c.endBySignal);
    EXPECT_TRUE(run.modesAsFound);
    const std::string& shown = run.shown;
    if (!c.showFrame) {
      EXPECT_EQ(Count(shown, kTakeScreen), 0u) << shown;
      EXPECT_EQ(Count(shown, kGiveScreenBack), 0u) << shown;
      EXPECT_EQ(Count(shown, kClear), 0u) << shown;
      continue;
    }
    // The switch first, then the frame, cleared once; the way back last.
    EXPECT_EQ(shown.find(kTakeScreen), 0u) << shown;
    EXPECT_EQ(Count(shown, kTakeScreen), 1u) << shown;
    EXPECT_EQ(Count(shown, kClear), 1u) << shown;
    EXPECT_GT(shown.find(kClear), shown.find(kTakeScreen));
    EXPECT_GT(shown.find("AAAA"), shown.find(kClear));
    ASSERT_EQ(Count(shown, kGiveScreenBack), 1u) << shown;
    EXPECT_GT(shown.find(kGiveScreenBack), shown.rfind('A'));
  }
}

}  // namespace
}  // namespace varlisk::host
