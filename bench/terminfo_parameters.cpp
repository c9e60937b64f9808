// What the terminal's parameterised strings cost: the launcher's own evaluator beside the
// terminfo library's tiparm, for the cursor moves of a first frame and the 32 colour strings
// taken at start, on the formats of the entries people use; warm (called again and again), and
// as a start has them: the first calls in a process of their own.

#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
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

// The 32 colour strings and a first frame's 100 moves, timed in a child forked for the purpose,
// as the program's start does them once. Registered before the warm benchmarks: the parent has
// called neither evaluator yet, so whatever one sets up on its first call is the child's to pay.
template <typename Evaluate>
void FirstCallsInAFreshProcess(benchmark::State& state, Evaluate evaluate) {
  for (auto _ : state) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) {
      state.SkipWithError("pipe");
      break;
    }
    const pid_t child = fork();
    if (child == 0) {
      const auto start = std::chrono::steady_clock::now();
      for (const char* format : kColours) {
        for (int c = 0; c < 16; ++c) benchmark::DoNotOptimize(evaluate(format, c, 0));
      }
      for (int row = 0; row < 25; ++row) {
        for (const int column : {0, 2, 40, 78}) {
          benchmark::DoNotOptimize(evaluate(kCursorMoves[0], row, column));
        }
      }
      const double seconds =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      const ssize_t ignored = write(pipeFds[1], &seconds, sizeof seconds);
      (void)ignored;
      _exit(0);
    }
    close(pipeFds[1]);
    double seconds = 0;
    const bool got = child > 0 && read(pipeFds[0], &seconds, sizeof seconds) == sizeof seconds;
    close(pipeFds[0]);
    if (child > 0) waitpid(child, nullptr, 0);
    if (!got) {
      state.SkipWithError("the child gave no time");
      break;
    }
    state.SetIterationTime(seconds);
  }
}

void BM_StartStringsOurs(benchmark::State& state) {
  FirstCallsInAFreshProcess(state, [](const char* format, int first, int second) {
    return varlisk::host::ExpandTerminfoParameters(format, {first, second});
  });
}
BENCHMARK(BM_StartStringsOurs)->UseManualTime();

void BM_StartStringsTiparm(benchmark::State& state) {
  FirstCallsInAFreshProcess(state, [](const char* format, int first, int second) {
    return std::string(tiparm(format, first, second));
  });
}
BENCHMARK(BM_StartStringsTiparm)->UseManualTime();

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
