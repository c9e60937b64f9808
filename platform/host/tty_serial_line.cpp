#include "platform/host/tty_serial_line.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>

#include "platform/host/tty_custom_rate.h"
#include "platform/host/tty_termios_flags.h"

namespace varlisk::host {

namespace {
// After an empty read, the next try comes this much later unless the machine waits first.
constexpr int64_t kReadBackoffMicros = 1'000;
// While data streams in, reads are this far apart at least (the ring holds 11 ms at 115,200 bps).
constexpr int64_t kStreamingGapMicros = 10'000;
// A line whose other side has gone (a pty whose master closed) is looked at again this often.
constexpr int64_t kHungUpRetryMicros = 100'000;
// Output gathered before one write, and how long a byte may wait for company.
constexpr size_t kFlushBytes = 32;
constexpr int64_t kFlushDelayMicros = 2'000;
// More than this waiting for the host and the transmitter holds its next character.
constexpr size_t kPendingLimit = 256;

// A device without modem lines answers TIOCM* with ENOTTY (older kernels EINVAL).
bool NoModemLines(int error) {
  return error == ENOTTY || error == EINVAL;
}
}  // namespace

TtySerialLine::TtySerialLine(std::string devicePath, const Clock& clock)
    : devicePath_(std::move(devicePath)), clock_(clock) {}

TtySerialLine::~TtySerialLine() {
  if (fd_ < 0) return;
  Flush();
  close(fd_);
}

bool TtySerialLine::Open(LineFound& found) {
  if (fd_ >= 0) return true;
  const int fd = open(devicePath_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  termios settings{};
  if (!isatty(fd) || tcgetattr(fd, &settings) != 0) {
    close(fd);
    return false;
  }
  fd_ = fd;

  // The kernel raised DTR and RTS on open; the UART's MCR starts from what the lines are now.
  int lines = 0;
  if (ioctl(fd_, TIOCMGET, &lines) == 0) {
    hasModemLines_ = true;
    control_ = ModemControl{(lines & TIOCM_DTR) != 0, (lines & TIOCM_RTS) != 0};
  } else {
    hasModemLines_ = !NoModemLines(errno);
    control_ = ModemControl{true, true};
  }

  found.settings = FramingFromTermios(settings.c_cflag);
  found.settings.bitsPerSecond = ReadRate();
  found.control = control_;

  // Raw bytes both ways, no modem-line blocking; the framing and rate stay as found.
  settings.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR |
                                             ICRNL | IXON | IXOFF | IXANY | INPCK | IMAXBEL);
  settings.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  settings.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  settings.c_cflag |= CLOCAL | CREAD;
  settings.c_cflag &= ~static_cast<tcflag_t>(CRTSCTS);
  if (control_.dtr) {
    settings.c_cflag &= ~static_cast<tcflag_t>(HUPCL);
  } else {
    settings.c_cflag |= HUPCL;
  }
  settings.c_cc[VMIN] = 1;
  settings.c_cc[VTIME] = 0;
  tcsetattr(fd_, TCSANOW, &settings);
  rateReadBack_ = found.settings.bitsPerSecond;
  return true;
}

uint32_t TtySerialLine::ReadRate() const {
  termios settings{};
  if (tcgetattr(fd_, &settings) != 0) return 0;
  const speed_t code = cfgetospeed(&settings);
  if (const uint32_t rate = RateOfSpeedCode(code); rate != 0) return rate;
  return ReadCustomRate(fd_);
}

void TtySerialLine::SetRate(uint32_t bitsPerSecond) {
  if (const std::optional<uint32_t> code = StandardSpeedCode(bitsPerSecond)) {
    termios settings{};
    if (tcgetattr(fd_, &settings) != 0) return;
    cfsetospeed(&settings, *code);
    cfsetispeed(&settings, *code);
    tcsetattr(fd_, TCSANOW, &settings);
  } else {
    SetCustomRate(fd_, bitsPerSecond);
  }
  rateReadBack_ = ReadRate();
  // A driver that cannot run the odd rate gets the standard rate nearest to it.
  const int64_t off = int64_t{rateReadBack_} - bitsPerSecond;
  if (rateReadBack_ == 0 || std::abs(off) * 50 > bitsPerSecond) {
    termios settings{};
    if (tcgetattr(fd_, &settings) != 0) return;
    const speed_t code = *StandardSpeedCode(NearestStandardRate(bitsPerSecond));
    cfsetospeed(&settings, code);
    cfsetispeed(&settings, code);
    tcsetattr(fd_, TCSANOW, &settings);
    rateReadBack_ = ReadRate();
  }
}

void TtySerialLine::Apply(const LineSettings& wanted) {
  if (fd_ < 0) return;
  termios settings{};
  if (tcgetattr(fd_, &settings) == 0) {
    settings.c_cflag = TermiosControlFlags(settings.c_cflag, wanted);
    tcsetattr(fd_, TCSANOW, &settings);
  }
  if (wanted.bitsPerSecond != rateReadBack_) SetRate(wanted.bitsPerSecond);
  if (wanted.breakOn != breakOn_) {
    ioctl(fd_, wanted.breakOn ? TIOCSBRK : TIOCCBRK);
    breakOn_ = wanted.breakOn;
  }
}

void TtySerialLine::SetHangUpOnClose(bool hangUp) {
  termios settings{};
  if (tcgetattr(fd_, &settings) != 0) return;
  const bool isSet = (settings.c_cflag & HUPCL) != 0;
  if (isSet == hangUp) return;
  if (hangUp) {
    settings.c_cflag |= HUPCL;
  } else {
    settings.c_cflag &= ~static_cast<tcflag_t>(HUPCL);
  }
  tcsetattr(fd_, TCSANOW, &settings);
}

void TtySerialLine::SetModemControl(const ModemControl& control) {
  if (fd_ < 0) return;
  // HUPCL goes off before DTR rises and on only after it has dropped, so that no moment
  // exists in which a crash would hang up a line whose DTR is on.
  if (control.dtr) SetHangUpOnClose(false);
  if (hasModemLines_) {
    int raise = 0;
    int drop = 0;
    (control.dtr ? raise : drop) |= TIOCM_DTR;
    (control.rts ? raise : drop) |= TIOCM_RTS;
    if (raise != 0 && ioctl(fd_, TIOCMBIS, &raise) != 0 && NoModemLines(errno)) {
      hasModemLines_ = false;
    }
    if (hasModemLines_ && drop != 0 && ioctl(fd_, TIOCMBIC, &drop) != 0 && NoModemLines(errno)) {
      hasModemLines_ = false;
    }
  }
  if (!control.dtr) SetHangUpOnClose(true);
  control_ = control;
}

ModemStatus TtySerialLine::ReadModemStatus() {
  if (fd_ < 0 || !hasModemLines_) return kNoModemLines;
  int lines = 0;
  if (ioctl(fd_, TIOCMGET, &lines) != 0) {
    if (NoModemLines(errno)) hasModemLines_ = false;
    return kNoModemLines;
  }
  return ModemStatus{(lines & TIOCM_CTS) != 0, (lines & TIOCM_DSR) != 0, (lines & TIOCM_RNG) != 0,
                     (lines & TIOCM_CAR) != 0};
}

size_t TtySerialLine::Receive(ReceivedChar* out, size_t room) {
  if (fd_ < 0 || room == 0) return 0;
  if (readAheadCount_ == 0) {
    if (!readArmed_ && clock_.NowMicros() < nextReadMicros_) return 0;
    const ssize_t got = read(fd_, readAhead_.data(), readAhead_.size());
    if (got > 0) {
      hungUp_ = false;
      readAheadFirst_ = 0;
      readAheadCount_ = static_cast<size_t>(got);
      lastDataMicros_ = clock_.NowMicros();
      // Less than asked for: the host has nothing more just now.
      readArmed_ = readAheadCount_ == readAhead_.size();
      if (!readArmed_) nextReadMicros_ = lastDataMicros_ + kStreamingGapMicros;
    } else if (got < 0 && (errno == EAGAIN || errno == EINTR)) {
      readArmed_ = false;
      nextReadMicros_ = clock_.NowMicros() + kReadBackoffMicros;
      return 0;
    } else {
      // End of file or an error: the other side has gone. A descriptor in that state is always
      // "ready", so it is left out of the waits and tried again now and then.
      readArmed_ = false;
      hungUp_ = true;
      nextReadMicros_ = clock_.NowMicros() + kHungUpRetryMicros;
      return 0;
    }
  }
  const size_t count = std::min(room, readAheadCount_);
  for (size_t i = 0; i < count; ++i) out[i] = ReceivedChar{readAhead_[readAheadFirst_ + i], 0};
  readAheadFirst_ += count;
  readAheadCount_ -= count;
  return count;
}

bool TtySerialLine::ReadyToTransmit() const {
  return pending_.size() < kPendingLimit;
}

void TtySerialLine::Transmit(uint8_t value) {
  if (fd_ < 0) return;
  if (pending_.empty()) flushDueMicros_ = clock_.NowMicros() + kFlushDelayMicros;
  pending_.push_back(value);
  if (pending_.size() >= kFlushBytes) Flush();
}

void TtySerialLine::Flush() {
  if (fd_ < 0 || pending_.empty()) return;
  const ssize_t written = write(fd_, pending_.data(), pending_.size());
  if (written > 0) {
    pending_.erase(pending_.begin(), pending_.begin() + written);
  } else if (written < 0 && errno != EAGAIN && errno != EINTR) {
    pending_.clear();  // the line has gone; the bytes go nowhere, as on a dead wire
  }
  flushDueMicros_ = pending_.empty() ? -1 : clock_.NowMicros() + kFlushDelayMicros;
}

void TtySerialLine::Poll() {
  if (flushDueMicros_ >= 0 && clock_.NowMicros() >= flushDueMicros_) Flush();
}

int TtySerialLine::WaitDescriptor() const {
  if (fd_ < 0 || hungUp_ || readAheadCount_ > 0) return -1;
  if (Streaming()) return -1;  // NextDeadlineMicros names the next read
  // The machine is about to sleep on the descriptor: the read after the wait is worth making.
  readArmed_ = true;
  return fd_;
}

bool TtySerialLine::Streaming() const {
  return lastDataMicros_ >= 0 && clock_.NowMicros() < lastDataMicros_ + kStreamingGapMicros;
}

int64_t TtySerialLine::NextDeadlineMicros() const {
  if (fd_ < 0) return -1;
  if (hungUp_ || (readAheadCount_ == 0 && Streaming())) {
    return flushDueMicros_ >= 0 ? std::min(flushDueMicros_, nextReadMicros_) : nextReadMicros_;
  }
  return flushDueMicros_;
}

}  // namespace varlisk::host
