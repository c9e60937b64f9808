// What one round of the wait loop costs the terminal display: a frame the terminal already
// shows (the common case while a line is live), and a frame whose cursor alone moved; and a whole
// screen drawn anew, as at start (box lines, text, a few colours), written to the pty.

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "platform/host/terminal/terminal_display.h"
#include "tests/support/terminal/console_pty.h"

namespace {

using varlisk::host::DisplayFrame;
using varlisk::host::LoadTerminalCaps;
using varlisk::host::TerminalCaps;
using varlisk::host::TerminalDisplay;

struct Rig {
  varlisk::testing::TermScope term{"xterm-256color"};
  varlisk::testing::TestPty pty{25, 80};
  TerminalCaps caps = LoadTerminalCaps(pty.terminalFd());
  TerminalDisplay display{caps, pty.terminalFd(), true};
  std::vector<uint8_t> cells = std::vector<uint8_t>(80 * 25 * 2, 0x1F);
  std::vector<uint8_t> written = std::vector<uint8_t>(80 * 25, 0);

  DisplayFrame Frame(int cursorRow) const {
    DisplayFrame frame;
    frame.cells = cells;
    frame.written = written;
    frame.cursorRow = cursorRow;
    return frame;
  }
};

void BM_ShowUnchangedFrame(benchmark::State& state) {
  Rig rig;
  const DisplayFrame frame = rig.Frame(20);
  rig.display.Show(frame);
  rig.pty.ReadAvailable();
  for (auto _ : state) rig.display.Show(frame);
}
BENCHMARK(BM_ShowUnchangedFrame);

void BM_ShowCursorMove(benchmark::State& state) {
  Rig rig;
  const DisplayFrame frames[2] = {rig.Frame(20), rig.Frame(21)};
  rig.display.Show(frames[0]);
  int64_t rounds = 0;
  for (auto _ : state) {
    rig.display.Show(frames[++rounds & 1]);
    if ((rounds & 255) == 0) {
      state.PauseTiming();
      rig.pty.ReadAvailable();  // keep the pty from filling up
      state.ResumeTiming();
    }
  }
}
BENCHMARK(BM_ShowCursorMove);

// The drawing alone: written to /dev/null (a 25-row terminal by LINES), so that the pty's own
// time is not in it.
void BM_DrawWholeScreen(benchmark::State& state) {
  setenv("LINES", "25", 1);
  varlisk::testing::TermScope term{"xterm-256color"};
  const int sink = open("/dev/null", O_WRONLY | O_CLOEXEC);
  TerminalCaps caps = LoadTerminalCaps(sink);
  TerminalDisplay display{caps, sink, true};
  std::vector<uint8_t> cells(80 * 25 * 2);
  const std::vector<uint8_t> written(80 * 25, 0);
  for (int row = 0; row < 25; ++row) {
    for (int column = 0; column < 80; ++column) {
      const size_t cell = (static_cast<size_t>(row) * 80 + column) * 2;
      const bool edge = row == 0 || row == 24 || column == 0 || column == 79;
      cells[cell] = edge ? 0xCD : static_cast<uint8_t>(column % 7 == 0 ? ' ' : 'a' + row);
      cells[cell + 1] = edge ? 0x1E : (row % 4 == 0 ? 0x70 : 0x1F);
    }
  }
  DisplayFrame frame;
  frame.cells = cells;
  frame.written = written;
  frame.cursorRow = 20;
  for (auto _ : state) {
    display.RedrawAll();
    display.Show(frame);
  }
  close(sink);
  unsetenv("LINES");
}
BENCHMARK(BM_DrawWholeScreen);

}  // namespace
