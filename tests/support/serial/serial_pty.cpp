/*
 * Plays the peer of a serial port on a real pty, reads back the slave's line settings, and
 * supplies a paced writer thread and two clocks. The pair holds both descriptors, so the slave's
 * state stays readable while the program under test opens and closes its own. Writes go in at the
 * master; the kernel passes them to the slave in its own time, which is why WriteAndSettle polls.
 * PacedWriter shares only two atomics with its thread.
 */
#include "tests/support/serial/serial_pty.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

#include "tests/support/serial/numbered_bytes.h"

namespace varlisk::testing {

PtyPair::PtyPair() {
  char name[256] = {};
  int master = -1;
  int slave = -1;
  // On failure both descriptors stay -1, which ok() reports and the destructor skips.
  if (openpty(&master, &slave, name, nullptr, nullptr) != 0) return;
  master_ = master;
  slave_ = slave;
  slaveName_ = name;
  // A child process that inherited the master would keep the pair alive after CloseMaster, and the
  // program would see no hangup.
  fcntl(master_, F_SETFD, FD_CLOEXEC);
  fcntl(slave_, F_SETFD, FD_CLOEXEC);
}

PtyPair::~PtyPair() {
  if (slave_ >= 0) close(slave_);
  if (master_ >= 0) close(master_);
}

void PtyPair::CloseMaster() {
  if (master_ >= 0) close(master_);
  master_ = -1;
}

// Retries at once on EAGAIN and EINTR, so it spins while a non-blocking master is full. Any other
// error drops the rest silently.
void PtyPair::Write(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(master_, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<size_t>(n));
    } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
      return;
    }
  }
}

size_t PtyPair::SlaveHolds() const {
  int held = 0;
  if (ioctl(slave_, FIONREAD, &held) != 0 || held < 0) return 0;
  return static_cast<size_t>(held);
}

void PtyPair::WriteAndSettle(std::string_view bytes) {
  // The line discipline's buffer holds 4,095 bytes; beyond that the kernel keeps them back.
  constexpr size_t kLineDisciplineHolds = 4'095;
  // With 100 bytes held and 5,000 more to write, it waits for 4,095 and not 5,100, which would
  // never be reached.
  const size_t expected = std::min(SlaveHolds() + bytes.size(), kLineDisciplineHolds);
  Write(bytes);
  const double giveUp = WallSeconds() + 10;
  while (SlaveHolds() < expected && WallSeconds() < giveUp) sched_yield();
}

// The timeout restarts with each chunk, so it limits the quiet and not the total time. A chunk is
// taken whole, so the result may be longer than count.
std::string PtyPair::Read(size_t count, int timeoutMillis) {
  std::string got;
  char buffer[4096];
  while (got.size() < count) {
    pollfd p{master_, POLLIN, 0};
    if (poll(&p, 1, timeoutMillis) <= 0) break;
    const ssize_t n = read(master_, buffer, sizeof buffer);
    if (n <= 0) break;
    got.append(buffer, static_cast<size_t>(n));
  }
  return got;
}

PtyPair::LineReport PtyPair::Report() const {
  LineReport report;
  termios t{};
  if (tcgetattr(slave_, &t) != 0) return report;
  switch (cfgetospeed(&t)) {
    case B300:
      report.bitsPerSecond = 300;
      break;
    case B1200:
      report.bitsPerSecond = 1200;
      break;
    case B2400:
      report.bitsPerSecond = 2400;
      break;
    case B9600:
      report.bitsPerSecond = 9600;
      break;
    case B19200:
      report.bitsPerSecond = 19200;
      break;
    case B38400:
      report.bitsPerSecond = 38400;
      break;
    case B57600:
      report.bitsPerSecond = 57600;
      break;
    case B115200:
      report.bitsPerSecond = 115200;
      break;
    default:
      report.bitsPerSecond = 0;
      break;
  }
  // The size is a multi-bit field, so it is masked and compared as a whole, unlike the single
  // flags below.
  switch (t.c_cflag & CSIZE) {
    case CS5:
      report.dataBits = 5;
      break;
    case CS6:
      report.dataBits = 6;
      break;
    case CS7:
      report.dataBits = 7;
      break;
    default:
      report.dataBits = 8;
      break;
  }
  report.parity = (t.c_cflag & PARENB) != 0;
  report.twoStopBits = (t.c_cflag & CSTOPB) != 0;
  report.clocal = (t.c_cflag & CLOCAL) != 0;
  report.hupcl = (t.c_cflag & HUPCL) != 0;
  report.canonical = (t.c_lflag & ICANON) != 0;
  report.echo = (t.c_lflag & ECHO) != 0;
  report.outputProcessing = (t.c_oflag & OPOST) != 0;
  return report;
}

// The thread starts during construction; thread_ must stay the last member so that written_ and
// stop_ exist before Run uses them.
PacedWriter::PacedWriter(int fd, uint32_t bytesPerSecond, uint64_t totalBytes)
    : thread_([this, fd, bytesPerSecond, totalBytes] {
        // Non-blocking, so that a reader that stops cannot leave the writer stuck in write(2).
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
        Run(fd, bytesPerSecond, totalBytes);
      }) {}

PacedWriter::~PacedWriter() {
  // Must come before the join, which would otherwise wait for the whole transfer.
  stop_ = true;
  Join();
}

void PacedWriter::Stop() {
  stop_ = true;
}

void PacedWriter::Join() {
  if (thread_.joinable()) thread_.join();
}

// Both the wake-up and the amount due are computed from the start time, so late wake-ups do not
// add up. At 11,520 bytes a second with 120 sent, it wakes at 10 + 1 = 11 ms, when 126 are due,
// and sends six. The rate must not be zero, as it is a divisor.
void PacedWriter::Run(int fd, uint32_t bytesPerSecond, uint64_t totalBytes) {
  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  uint64_t sent = 0;
  while (sent < totalBytes && !stop_) {
    std::this_thread::sleep_until(start + std::chrono::milliseconds(1) *
                                              (sent * 1000 / bytesPerSecond + 1));
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    uint64_t due = static_cast<uint64_t>(elapsed * bytesPerSecond);
    if (due > totalBytes) due = totalBytes;
    const std::string burst = NumberedBytes(sent, due);
    size_t done = 0;
    while (done < burst.size() && !stop_) {
      const ssize_t n = write(fd, burst.data() + done, burst.size() - done);
      if (n > 0) {
        done += static_cast<size_t>(n);
      } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
        return;
      } else {
        // The descriptor is full; the short sleep lets the reader catch up and stop_ be seen.
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
    }
    // Counts what was really written, which is less than the burst when stopped halfway.
    sent += done;
    written_ = sent;
  }
}

double ThreadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

double WallSeconds() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

}  // namespace varlisk::testing
