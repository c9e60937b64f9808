// The port's open as the launcher makes it at start, beside a plain terminal program's (what
// picocom does on its port: open, flock, the modes read, raw mode and the rate set): the line
// opened on a pty named through a link, claimed (flock and lock file), made raw and set to
// 57,600 bps 8N1, then closed again (the modes given back, the lock file removed). CPU time of
// the calling thread per open, in interleaved rounds of each; the counters are the medians in
// microseconds and the ratio ours / plain: median and range over the rounds. The pty is put back
// as it was made before each open, so that every one sets the rate.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/file.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/host/interfaces/clock.h"
#include "platform/host/serial/tty_serial_line.h"
#include "tests/support/files/files_temp_dir.h"
#include "tests/support/serial/serial_pty.h"

namespace varlisk {
namespace {

double CpuMicros() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e6 + static_cast<double>(now.tv_nsec) / 1e3;
}

void LauncherOpen(const std::string& device, const host::Clock& clock) {
  host::TtySerialLine line(device, clock);
  host::LineFound found;
  if (!line.Open(found)) return;
  line.Engage();
  line.Apply(host::LineSettings{57600, 8, host::Parity::kNone, 1, false});
}

void PlainOpen(const std::string& device) {
  const int fd = open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return;
  flock(fd, LOCK_EX | LOCK_NB);
  termios modes{};
  tcgetattr(fd, &modes);
  const termios found = modes;
  cfmakeraw(&modes);
  cfsetspeed(&modes, B57600);
  tcsetattr(fd, TCSANOW, &modes);
  tcsetattr(fd, TCSANOW, &found);
  close(fd);
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t middle = values.size() / 2;
  return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

void BM_PortOpenBesidePlain(benchmark::State& state) {
  testing::PtyPair pty;
  testing::FilesTempDir folder;
  if (!pty.ok()) {
    state.SkipWithError("no pty");
    return;
  }
  folder.MakeLink("near", pty.slaveName());
  const std::string device = folder.PathOf("near");
  termios made{};
  tcgetattr(pty.slave(), &made);
  host::MonotonicClock clock;
  constexpr int kRounds = 9;
  constexpr int kOpensPerRound = 50;
  std::vector<double> ours, plain, ratios;
  for (auto _ : state) {
    for (int round = 0; round < kRounds; ++round) {
      double spent[2] = {0, 0};
      for (int open = 0; open < kOpensPerRound; ++open) {
        // Alternately first, so that neither always finds the caches warmed by the other.
        for (int turn = 0; turn < 2; ++turn) {
          const bool launcher = (turn + open) % 2 == 0;
          tcsetattr(pty.slave(), TCSANOW, &made);
          const double start = CpuMicros();
          if (launcher) {
            LauncherOpen(device, clock);
          } else {
            PlainOpen(device);
          }
          spent[launcher ? 0 : 1] += CpuMicros() - start;
        }
      }
      ours.push_back(spent[0] / kOpensPerRound);
      plain.push_back(spent[1] / kOpensPerRound);
      ratios.push_back(spent[0] / spent[1]);
    }
  }
  state.counters["ours_us"] = Median(ours);
  state.counters["plain_us"] = Median(plain);
  state.counters["ratio"] = Median(ratios);
  state.counters["ratio_min"] = *std::min_element(ratios.begin(), ratios.end());
  state.counters["ratio_max"] = *std::max_element(ratios.begin(), ratios.end());
}
BENCHMARK(BM_PortOpenBesidePlain)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace varlisk
