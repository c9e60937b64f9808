// What the terminal's parameterised strings cost: the launcher's own evaluator beside the
// terminfo library's tiparm, for the cursor moves of a first frame and the 32 colour strings
// taken at start, on the formats of the entries people use.

#include <benchmark/benchmark.h>

#include <string>

#include "platform/host/terminal/terminfo_parameters.h"

// Last: terminfo's header defines hundreds of short macros.
#include <curses.h>
#include <term.h>

namespace {

constexpr const char* kCursorMoves[] = {
    "\x1b[%i%p1%d;%p2%dH",          // xterm, tmux, screen, the Linux console
    "\x1bY%p1%' '%+%c%p2%' '%+%c",  // vt52
    "\x1b[%i%p1%d;%p2%dH$<5>",      // vt100, with its padding
};

// xterm-256color's setaf and setab.
constexpr const char* kColours[] = {
    "\x1b[%?%p1%{8}%<%t3%p1%d%e%p1%{16}%<%t9%p1%{8}%-%d%e38;5;%p1%d%;m",
    "\x1b[%?%p1%{8}%<%t4%p1%d%e%p1%{16}%<%t10%p1%{8}%-%d%e48;5;%p1%d%;m",
};

// A first frame moves the cursor to each of 25 rows and a few columns on each.
template <typename Move>
void FirstFrameMoves(benchmark::State& state, Move move) {
  const char* format = kCursorMoves[state.range(0)];
  for (auto _ : state) {
    for (int row = 0; row < 25; ++row) {
      for (const int column : {0, 2, 40, 78}) benchmark::DoNotOptimize(move(format, row, column));
    }
  }
  state.SetItemsProcessed(state.iterations() * 100);
}

void BM_CursorMoveOurs(benchmark::State& state) {
  FirstFrameMoves(state, [](const char* format, int row, int column) {
    return varlisk::host::ExpandTerminfoParameters(format, {row, column});
  });
}
BENCHMARK(BM_CursorMoveOurs)->DenseRange(0, 2);

void BM_CursorMoveTiparm(benchmark::State& state) {
  FirstFrameMoves(state, [](const char* format, int row, int column) {
    return std::string(tiparm(format, row, column));
  });
}
BENCHMARK(BM_CursorMoveTiparm)->DenseRange(0, 2);

template <typename Colour>
void StartColours(benchmark::State& state, Colour colour) {
  for (auto _ : state) {
    for (const char* format : kColours) {
      for (int c = 0; c < 16; ++c) benchmark::DoNotOptimize(colour(format, c));
    }
  }
  state.SetItemsProcessed(state.iterations() * 32);
}

void BM_ColourStringsOurs(benchmark::State& state) {
  StartColours(state, [](const char* format, int c) {
    return varlisk::host::ExpandTerminfoParameters(format, {c});
  });
}
BENCHMARK(BM_ColourStringsOurs);

void BM_ColourStringsTiparm(benchmark::State& state) {
  StartColours(state, [](const char* format, int c) { return std::string(tiparm(format, c)); });
}
BENCHMARK(BM_ColourStringsTiparm);

}  // namespace
