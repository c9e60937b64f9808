#include "platform/host/serial/tty_serial_line.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "platform/host/process/child_start.h"
#include "platform/host/serial/device_holder.h"
#include "platform/host/serial/line_device.h"
#include "platform/host/serial/tty_custom_rate.h"
#include "platform/host/serial/tty_termios_flags.h"
#include "platform/host/signals/cleanup.h"
#include "platform/host/signals/stop_actions.h"
#include "platform/host/tty/tty_modes.h"

namespace varlisk::host {

namespace {
// A line whose other side has gone (a pty whose master closed) is looked at again this often:
// such a descriptor is always "ready", so it is left out of the waits. A tenth of a second
// finds a peer that comes back before a person or a protocol's timer notices the gap, at ten
// host calls a second while nobody is there.
constexpr int64_t kHungUpRetryMicros = 100'000;
// Output is gathered into one write of this many bytes, or after this long: a paced transmitter
// then costs one system call per 32 characters, and a lone byte (a key typed to the far end)
// waits 2 ms at most, below what a person or a protocol's timer notices.
constexpr size_t kFlushBytes = 32;
constexpr int64_t kFlushDelayMicros = 2'000;
// More than this waiting for the host and the transmitter holds its next character: a host
// that takes nothing holds the sender here rather than growing a queue without end.
constexpr size_t kPendingLimit = 256;
// A host that takes nothing for this long beyond the time its queue needs has a dead peer: a
// second is longer than any scheduling hiccup of a reading peer, and short enough that a sender
// into a peer that has stopped is not held noticeably.
constexpr int64_t kStallMicros = 1'000'000;
// The rate assumed for a line whose speed cannot be read: the one the read pacing starts at,
// so that the stall allowance and the arrival times count the same character time.
constexpr uint32_t kAssumedRate = 9600;

// A device without modem lines answers TIOCM* with ENOTTY (older kernels EINVAL).
bool NoModemLines(int error) {
  return error == ENOTTY || error == EINVAL;
}

ModemStatus ModemStatusOf(int lines) {
  return ModemStatus{(lines & TIOCM_CTS) != 0, (lines & TIOCM_DSR) != 0, (lines & TIOCM_RNG) != 0,
                     (lines & TIOCM_CAR) != 0};
}

uint8_t CharacterBits(const LineSettings& settings) {
  return static_cast<uint8_t>(1 + settings.dataBits + (settings.parity != Parity::kNone ? 1 : 0) +
                              settings.stopBits);
}

// Raw bytes both ways, no modem-line blocking; the framing and rate stay as they are.
termios RawModes(termios modes, bool hangUpOnClose) {
  modes.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR |
                                          ICRNL | IXON | IXOFF | IXANY | INPCK | IMAXBEL);
  modes.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  modes.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  modes.c_cflag |= CLOCAL | CREAD;
  modes.c_cflag &= ~static_cast<tcflag_t>(CRTSCTS);
  if (hangUpOnClose) {
    modes.c_cflag |= HUPCL;
  } else {
    modes.c_cflag &= ~static_cast<tcflag_t>(HUPCL);
  }
  modes.c_cc[VMIN] = 1;
  modes.c_cc[VTIME] = 0;
  return modes;
}
}  // namespace

struct TtySerialLine::FoundModes {
  termios modes;
  termios beforeStop;  // ours, while a stop has the line given back
};

TtySerialLine::TtySerialLine(std::string devicePath, const Clock& clock)
    : devicePath_(std::move(devicePath)), clock_(clock) {}

TtySerialLine::~TtySerialLine() {
  if (fd_ < 0) return;
  Flush();
  // Given back before the clean-up goes: a signal in between finds it done already.
  GiveBack();
  RemoveCleanup(cleanupSlot_);
  RemoveStopActions(stopSlot_);
  close(fd_);
  claim_.reset();
}

bool TtySerialLine::Open(LineFound& found) {
  if (fd_ >= 0) return true;
  heldElsewhere_ = false;
  const LineDevice device = OpenLineDevice(devicePath_);
  if (device.fd < 0) {
    openProblem_ = device.problem;
    return false;
  }
  const int fd = device.fd;
  auto modes = std::make_unique<FoundModes>();
  // Read as the device was opened, on this descriptor, and nothing has run since.
  modes->modes = device.modes;
  claim_ = std::make_unique<LineClaim>();
  if (!claim_->Take(fd, devicePath_, true)) {
    openProblem_ = HeldByText(claim_->holder());
    heldElsewhere_ = true;
    claim_.reset();
    close(fd);  // and with it our lock
    return false;
  }
  fd_ = fd;
  openProblem_.clear();
  knownModes_ = modes->modes;
  modesKnown_ = true;
  knownAtChange_ = modesChanges_.load();
  knownAtChild_ = ChildrenStarted();
  // Only the bytes read into it are ever looked at.
  if (!readAhead_) readAhead_.reset(new uint8_t[kReadAheadBytes]);
  found_ = std::move(modes);
  // Registered before anything is changed, so that every change is undone however we end.
  cleanupSlot_ = AddCleanup(&TtySerialLine::GiveBackFromCleanup, this);
  stopSlot_ =
      AddStopActions(&TtySerialLine::GiveBackFromStop, &TtySerialLine::TakeBackFromStop, this);

  // The kernel raised DTR and RTS on open; the UART's MCR starts from what the lines are now,
  // and its MSR from the inputs of the same answer.
  int lines = 0;
  if (ioctl(fd_, TIOCMGET, &lines) == 0) {
    hasModemLines_ = true;
    control_ = ModemControl{(lines & TIOCM_DTR) != 0, (lines & TIOCM_RTS) != 0};
    found.status = ModemStatusOf(lines);
  } else {
    hasModemLines_ = !NoModemLines(errno);
    control_ = ModemControl{true, true};
    // A pty whose other side has gone already: as ReadModemStatus would find it.
    hungUp_ = errno == EIO;
    found.status = hungUp_ ? kLineGone : kNoModemLines;
  }

  found.settings = FramingFromTermios(found_->modes.c_cflag);
  found.settings.bitsPerSecond = ReadRate();
  found.control = control_;
  rateReadBack_ = found.settings.bitsPerSecond;
  SetCharacterBits(CharacterBits(found.settings));
  return true;
}

void TtySerialLine::KeepSettingsFailure(SettingsChange change, const TtyModesResult& result) {
  // The first failure is the one worth telling; those after it mostly follow from it.
  if (result.ok() || settingsFailedAt_ != SettingsChange::kNone) return;
  settingsFailure_ = result;
  settingsFailedAt_ = change;
}

void TtySerialLine::KeepReadFailure(SettingsChange change) {
  KeepSettingsFailure(change, TtyModesResult{TtyModesStep::kReadRefused, errno, {}});
}

bool TtySerialLine::ApplyModes(SettingsChange change, const termios& modes) {
  const TtyModesResult result = ApplyTtyModes(fd_, TCSANOW, modes);
  KeepSettingsFailure(change, result);
  return result.ok();
}

bool TtySerialLine::ChangeModes(SettingsChange change, const termios& modes) {
  termios now{};
  if (ReadModes(now) && SameTtyModes(now, modes)) return true;
  // Counted before the change: whatever moves the counts meanwhile makes the read-back stale.
  const unsigned atChange = modesChanges_.load();
  const unsigned atChild = ChildrenStarted();
  termios kept{};
  const TtyModesResult result = ApplyTtyModes(fd_, TCSANOW, modes, kComparedControlFlags, &kept);
  KeepSettingsFailure(change, result);
  // Refused, or set but not read back: what the device has now is for the next read to say.
  modesKnown_ = result.step == TtyModesStep::kApplied || result.step == TtyModesStep::kNotKept;
  knownModes_ = kept;
  knownAtChange_ = atChange;
  knownAtChild_ = atChild;
  return result.ok();
}

bool TtySerialLine::ReadModes(termios& modes) {
  if (modesKnown_ && knownAtChange_ == modesChanges_.load() && knownAtChild_ == ChildrenStarted()) {
    modes = knownModes_;
    return true;
  }
  const unsigned atChange = modesChanges_.load();
  const unsigned atChild = ChildrenStarted();
  modesKnown_ = tcgetattr(fd_, &modes) == 0;
  if (!modesKnown_) return false;
  knownModes_ = modes;
  knownAtChange_ = atChange;
  knownAtChild_ = atChild;
  return true;
}

void TtySerialLine::BeforeWait(bool arrivalEndsWait) {
  // Another program may act on the device while we sleep.
  ForgetModes();
  pacing_.BeforeWait(arrivalEndsWait);
}

void TtySerialLine::Engage() {
  // Marked first, so that a signal arriving while the tty changes gives it back.
  if (fd_ < 0 || engaged_.exchange(true)) return;
  termios modes{};
  if (!ReadModes(modes)) return KeepReadFailure(SettingsChange::kRawMode);
  ChangeModes(SettingsChange::kRawMode, RawModes(modes, !control_.dtr));
}

termios TtySerialLine::GivenBackModes(const termios& now) const {
  termios back = now;
  back.c_iflag = found_->modes.c_iflag;
  back.c_oflag = found_->modes.c_oflag;
  back.c_lflag = found_->modes.c_lflag;
  back.c_line = found_->modes.c_line;
  std::copy(std::begin(found_->modes.c_cc), std::end(found_->modes.c_cc), std::begin(back.c_cc));
  back.c_cflag = GivenBackControlFlags(found_->modes.c_cflag, now.c_cflag);
  return back;
}

void TtySerialLine::GiveBack() {
  if (fd_ < 0 || !engaged_ || givenBack_.exchange(true)) return;
  ForgetModes();
  termios now{};
  if (tcgetattr(fd_, &now) != 0) return;  // the line has gone: nothing to give back to
  // At once, not after draining: a peer that stopped reading would hold us here for ever.
  ApplyModes(SettingsChange::kGiveBack, GivenBackModes(now));
}

void TtySerialLine::GiveBackForStop() {
  if (fd_ < 0 || !engaged_ || givenBack_ || stoppedWithLine_.exchange(true)) return;
  // The shell has the line until the continue, and the take-back may not take whole.
  ForgetModes();
  if (tcgetattr(fd_, &found_->beforeStop) != 0) {
    stoppedWithLine_ = false;
    return KeepReadFailure(SettingsChange::kStopGiveBack);
  }
  ApplyModes(SettingsChange::kStopGiveBack, GivenBackModes(found_->beforeStop));
}

void TtySerialLine::TakeBackAfterStop() {
  if (fd_ < 0 || givenBack_ || !stoppedWithLine_.exchange(false)) return;
  ForgetModes();
  // The rate and framing come back with the rest: a stop changes nothing the program set.
  ApplyModes(SettingsChange::kStopTakeBack, found_->beforeStop);
}

void TtySerialLine::GiveBackFromStop(void* self) {
  static_cast<TtySerialLine*>(self)->GiveBackForStop();
}

void TtySerialLine::TakeBackFromStop(void* self) {
  static_cast<TtySerialLine*>(self)->TakeBackAfterStop();
}

void TtySerialLine::GiveBackFromCleanup(void* self) {
  static_cast<TtySerialLine*>(self)->GiveBack();
}

std::string TtySerialLine::SettingsProblem() const {
  if (rateRefused_ != 0) {
    if (rateRunInstead_ == 0) {
      return "the rate of " + std::to_string(rateRefused_) +
             " bps was set but the device does not say what it runs at";
    }
    return "the device runs at " + std::to_string(rateRunInstead_) + " bps, not the " +
           std::to_string(rateRefused_) + " bps the program set";
  }
  const char* what = "";
  switch (settingsFailedAt_) {
    case SettingsChange::kNone:
      return {};
    case SettingsChange::kRawMode:
      what = "raw mode not set";
      break;
    case SettingsChange::kFraming:
      what = "framing not set";
      break;
    case SettingsChange::kRate:
      what = "rate not set";
      break;
    case SettingsChange::kHangUpOnClose:
      what = "hang-up on close not changed";
      break;
    case SettingsChange::kStopGiveBack:
      what = "settings not given back for a stop";
      break;
    case SettingsChange::kStopTakeBack:
      what = "settings not taken back after a stop";
      break;
    case SettingsChange::kGiveBack:
      what = "settings not given back";
      break;
  }
  return std::string(what) + ": " + TtyModesProblem(settingsFailure_);
}

uint32_t TtySerialLine::ReadRate() {
  termios settings{};
  if (!ReadModes(settings)) return 0;
  const speed_t code = cfgetospeed(&settings);
  if (const uint32_t rate = RateOfSpeedCode(code); rate != 0) return rate;
  return ReadCustomRate(fd_);
}

bool TtySerialLine::SetStandardRate(speed_t code) {
  termios settings{};
  if (!ReadModes(settings)) {
    KeepReadFailure(SettingsChange::kRate);
    return false;
  }
  cfsetospeed(&settings, code);
  cfsetispeed(&settings, code);
  ChangeModes(SettingsChange::kRate, settings);
  return true;
}

void TtySerialLine::SetRate(uint32_t bitsPerSecond) {
  if (const std::optional<uint32_t> code = StandardSpeedCode(bitsPerSecond)) {
    if (!SetStandardRate(*code)) return;  // the line has gone: the rate read stays
  } else {
    SetCustomRate(fd_, bitsPerSecond);
    modesKnown_ = false;  // set past the modes kept here
  }
  rateReadBack_ = ReadRate();
  // A driver that cannot run the odd rate gets the standard rate nearest to it.
  if (!RateWithinTolerance(bitsPerSecond, rateReadBack_)) {
    if (!SetStandardRate(*StandardSpeedCode(NearestStandardRate(bitsPerSecond)))) return;
    rateReadBack_ = ReadRate();
  }
  // The first rate the device would not run, for the user: the far end expects the rate set.
  if (!RateWithinTolerance(bitsPerSecond, rateReadBack_) && rateRefused_ == 0) {
    rateRefused_ = bitsPerSecond;
    rateRunInstead_ = rateReadBack_;
  }
}

void TtySerialLine::Apply(const LineSettings& wanted) {
  if (fd_ < 0) return;
  Engage();
  termios settings{};
  if (ReadModes(settings)) {
    settings.c_cflag = TermiosControlFlags(settings.c_cflag, wanted);
    ChangeModes(SettingsChange::kFraming, settings);
  } else {
    KeepReadFailure(SettingsChange::kFraming);
  }
  if (wanted.bitsPerSecond != rateReadBack_) SetRate(wanted.bitsPerSecond);
  SetCharacterBits(CharacterBits(wanted));
  if (wanted.breakOn != breakOn_) {
    ioctl(fd_, wanted.breakOn ? TIOCSBRK : TIOCCBRK);
    breakOn_ = wanted.breakOn;
  }
}

void TtySerialLine::SetHangUpOnClose(bool hangUp) {
  termios settings{};
  if (!ReadModes(settings)) return KeepReadFailure(SettingsChange::kHangUpOnClose);
  const bool isSet = (settings.c_cflag & HUPCL) != 0;
  if (isSet == hangUp) return;
  if (hangUp) {
    settings.c_cflag |= HUPCL;
  } else {
    settings.c_cflag &= ~static_cast<tcflag_t>(HUPCL);
  }
  ChangeModes(SettingsChange::kHangUpOnClose, settings);
}

void TtySerialLine::SetModemControl(const ModemControl& control) {
  if (fd_ < 0) return;
  Engage();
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
  if (fd_ < 0) return kNoModemLines;
  if (hungUp_) return kLineGone;
  // Asked of a pty too: it answers ENOTTY while its other side is there and EIO once it has gone.
  int lines = 0;
  if (ioctl(fd_, TIOCMGET, &lines) != 0) {
    if (errno == EIO) {
      hungUp_ = true;  // the next read confirms it and spaces out the tries
      return kLineGone;
    }
    if (NoModemLines(errno)) hasModemLines_ = false;
    return kNoModemLines;
  }
  if (!hasModemLines_) return kNoModemLines;
  return ModemStatusOf(lines);
}

void TtySerialLine::SetCharacterBits(uint8_t bits) {
  characterBits_ = bits;
  const uint32_t rate = rateReadBack_ != 0 ? rateReadBack_ : kAssumedRate;
  pacing_.SetCharacterNanos(int64_t{bits} * 1'000'000'000 / rate);
}

bool TtySerialLine::ReadHost(int64_t nowMicros) {
  const ssize_t got = read(fd_, readAhead_.get(), kReadAheadBytes);
  if (got > 0) {
    hungUp_ = false;
    readAheadFirst_ = 0;
    readAheadCount_ = static_cast<size_t>(got);
    pacing_.Read(nowMicros, readAheadCount_, kReadAheadBytes);
    return true;
  }
  pacing_.Read(nowMicros, 0, kReadAheadBytes);
  if (got < 0 && (errno == EAGAIN || errno == EINTR)) return false;
  // End of file or an error: the other side has gone.
  hungUp_ = true;
  hungUpRetryMicros_ = nowMicros + kHungUpRetryMicros;
  return false;
}

size_t TtySerialLine::Receive(ReceivedChar* out, size_t room) {
  // Before it is engaged the tty may still be canonical: nothing is read that it would cook.
  if (fd_ < 0 || !engaged_ || room == 0) return 0;
  const int64_t now = clock_.NowMicros();
  if (readAheadCount_ == 0) {
    const bool due = hungUp_ ? now >= hungUpRetryMicros_ : pacing_.ReadDue(now);
    if (!due || !ReadHost(now)) return 0;
  }
  // Only what has arrived by now, each byte at its character time.
  const int64_t nowNanos = now * 1000;
  size_t count = 0;
  while (count < room && count < readAheadCount_ &&
         pacing_.ArrivalNanos(readAheadFirst_ + count) <= nowNanos) {
    out[count] = ReceivedChar{readAhead_[readAheadFirst_ + count], 0};
    ++count;
  }
  readAheadFirst_ += count;
  readAheadCount_ -= count;
  return count;
}

int64_t TtySerialLine::NextArrivalMicros() const {
  if (fd_ < 0 || !engaged_) return -1;
  if (readAheadCount_ == 0) {
    // The next read, which the UART makes only while it has room.
    if (hungUp_) return hungUpRetryMicros_;
    return pacing_.MoreWaiting() ? pacing_.lastReadMicros() : pacing_.SleepReadMicros();
  }
  const int64_t next = (pacing_.ArrivalNanos(readAheadFirst_) + 999) / 1000;
  // A sleep that no arrival ends wakes once the whole read-ahead has arrived.
  if (pacing_.arrivalEndsWait() || next <= clock_.NowMicros()) return next;
  return (pacing_.ArrivalNanos(readAheadFirst_ + readAheadCount_ - 1) + 999) / 1000;
}

bool TtySerialLine::ReadyToTransmit() const {
  return pending_.size() < kPendingLimit;
}

void TtySerialLine::Transmit(uint8_t value) {
  if (fd_ < 0) return;
  Engage();
  if (pending_.empty()) flushDueMicros_ = clock_.NowMicros() + kFlushDelayMicros;
  pending_.push_back(value);
  if (pending_.size() >= kFlushBytes) Flush();
}

void TtySerialLine::Flush() {
  if (fd_ < 0 || pending_.empty()) return;
  const ssize_t written = write(fd_, pending_.data(), pending_.size());
  const int64_t now = clock_.NowMicros();
  if (written > 0) {
    pending_.erase(pending_.begin(), pending_.begin() + written);
    refusedSinceMicros_ = -1;
  } else if (written < 0 && errno == EAGAIN) {
    if (refusedSinceMicros_ < 0) {
      refusedSinceMicros_ = now;
    } else if (now - refusedSinceMicros_ >= StallLimitMicros()) {
      pending_.clear();  // nobody reads at the other end: the bytes go nowhere, as on a dead wire
    }
  } else if (written < 0 && errno != EINTR) {
    pending_.clear();  // the line has gone; the bytes go nowhere, as on a dead wire
  }
  flushDueMicros_ = pending_.empty() ? -1 : now + kFlushDelayMicros;
}

int64_t TtySerialLine::StallLimitMicros() const {
  int queued = 0;
  if (ioctl(fd_, TIOCOUTQ, &queued) != 0 || queued < 0) queued = 0;
  const uint32_t rate = rateReadBack_ != 0 ? rateReadBack_ : kAssumedRate;
  const int64_t characters = static_cast<int64_t>(pending_.size()) + queued;
  return kStallMicros + characters * characterBits_ * 1'000'000 / rate;
}

void TtySerialLine::Poll() {
  if (flushDueMicros_ >= 0 && clock_.NowMicros() >= flushDueMicros_) Flush();
}

int TtySerialLine::WaitDescriptor() const {
  if (fd_ < 0 || !engaged_ || hungUp_ || readAheadCount_ > 0) return -1;
  return pacing_.WaitOnDescriptor() ? fd_ : -1;
}

int64_t TtySerialLine::NextDeadlineMicros() const {
  if (fd_ < 0 || !engaged_) return -1;
  return flushDueMicros_;
}

}  // namespace varlisk::host
