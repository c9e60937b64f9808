// What reading the terminal's entry costs at start: the launcher's own reader beside the terminfo
// library's set-up of the same entry (the library's reading and copying, then letting it go).

#include <benchmark/benchmark.h>

#include "platform/host/terminal/terminal_caps.h"
#include "tests/support/terminal/console_pty.h"

// Last: terminfo's header defines hundreds of short macros.
#include <curses.h>
#include <term.h>

namespace {

void BM_LoadTerminalCaps(benchmark::State& state) {
  varlisk::testing::TermScope term("xterm-256color");
  varlisk::testing::TestPty pty(25, 80);
  for (auto _ : state) {
    varlisk::host::TerminalCaps caps = varlisk::host::LoadTerminalCaps(pty.terminalFd());
    benchmark::DoNotOptimize(caps);
  }
}
BENCHMARK(BM_LoadTerminalCaps);

void BM_TerminfoLibrarySetUp(benchmark::State& state) {
  varlisk::testing::TermScope term("xterm-256color");
  varlisk::testing::TestPty pty(25, 80);
  use_extended_names(FALSE);
  for (auto _ : state) {
    int status = 0;
    if (setupterm(nullptr, pty.terminalFd(), &status) != OK) {
      state.SkipWithError("no xterm-256color entry");
      break;
    }
    benchmark::DoNotOptimize(tigetstr(const_cast<char*>("cup")));
    del_curterm(cur_term);
  }
}
BENCHMARK(BM_TerminfoLibrarySetUp);

}  // namespace
