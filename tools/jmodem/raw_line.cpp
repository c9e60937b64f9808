#include "tools/jmodem/raw_line.h"

#include <errno.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace varlisk::jmodem {

namespace {

// Long enough that a wake moves many bytes, short enough that a tail waits little; on a slow
// line, the time of a few bytes (33 ms at 1,200 bps, well within a receiver's shortest wait).
constexpr long kUnitMillis = 10;
constexpr long kFewestUnitBytes = 4;

long BitsPerSecond(speed_t code) {
  struct Rate {
    speed_t code;
    long bps;
  };
  static constexpr Rate kRates[] = {
      {B300, 300},     {B600, 600},       {B1200, 1200},     {B2400, 2400},
      {B4800, 4800},   {B9600, 9600},     {B19200, 19200},   {B38400, 38400},
      {B57600, 57600}, {B115200, 115200}, {B230400, 230400},
  };
  for (const Rate& rate : kRates) {
    if (rate.code == code) return rate.bps;
  }
  return 0;
}

// A test may stretch how long a tail short of a unit waits (VARLISK_JMODEM_TAIL_WAIT_MS), so
// that bytes kept back while the far end waits are seen to be.
std::chrono::milliseconds TailWait(std::chrono::milliseconds unit) {
  const char* stretched = std::getenv("VARLISK_JMODEM_TAIL_WAIT_MS");
  if (stretched == nullptr) return unit;
  const long millis = std::strtol(stretched, nullptr, 10);
  return millis > 0 ? std::chrono::milliseconds(millis) : unit;
}

// A test may make setting the device fail (VARLISK_JMODEM_FAIL_RAW set), as a driver may.
int SetAttributes(int fd, int when, const termios& modes) {
  if (std::getenv("VARLISK_JMODEM_FAIL_RAW") != nullptr) {
    errno = EIO;
    return -1;
  }
  return tcsetattr(fd, when, &modes);
}

}  // namespace

RawLine::RawLine(int fd) : fd_(fd) {
  if (tcgetattr(fd, &found_) != 0) {
    error_ = std::strerror(errno);
    return;
  }
  // ZMODEM needs all eight bits, nothing added or taken by the line discipline; the rate and
  // the modem-line settings stay as the launcher made them.
  raw_ = found_;
  raw_.c_iflag = IGNBRK;
  raw_.c_oflag = 0;
  raw_.c_lflag = 0;
  raw_.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  raw_.c_cflag |= CS8 | CREAD;
  raw_.c_cc[VMIN] = 1;
  raw_.c_cc[VTIME] = 0;
  if (SetAttributes(fd, TCSANOW, raw_) != 0) {
    error_ = std::strerror(errno);
    return;
  }
  changed_ = true;
  // 10 bits a byte on the line (8N1); an unknown rate: no unit, every byte wakes us.
  const long bytesPerSecond = BitsPerSecond(cfgetispeed(&found_)) / 10;
  if (bytesPerSecond == 0) return;
  const long bytes = std::max(bytesPerSecond * kUnitMillis / 1000, kFewestUnitBytes);
  unitBytes_ = static_cast<int>(std::min<long>(bytes, 255));
  unit_ = TailWait(
      std::chrono::milliseconds((unitBytes_ * 1000 + bytesPerSecond - 1) / bytesPerSecond));
}

RawLine::~RawLine() {
  // After the drain, so nothing still on its way is cut; never a flush.
  tcdrain(fd_);
  if (changed_) tcsetattr(fd_, TCSADRAIN, &found_);
}

void RawLine::Expect(uint64_t bytes) {
  SetWake(static_cast<int>(std::clamp<uint64_t>(bytes, 1, static_cast<uint64_t>(unitBytes_))));
}

void RawLine::Quiet() {
  SetWake(1);
}

void RawLine::SetWake(int bytes) {
  if (bytes == wake_) return;
  raw_.c_cc[VMIN] = static_cast<cc_t>(bytes);
  // Should the device refuse, it wakes us as before.
  if (tcsetattr(fd_, TCSANOW, &raw_) == 0) wake_ = bytes;
}

}  // namespace varlisk::jmodem
