// What one round of the wait loop costs the terminal display: a frame the terminal already
// shows (the common case while a line is live), and a frame whose cursor alone moved.

#include <benchmark/benchmark.h>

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

}  // namespace
