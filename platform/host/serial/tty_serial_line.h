#pragma once
// A host tty (or pty) as a UART's line.
//
// Opened with O_RDWR | O_NOCTTY | O_NONBLOCK (and close-on-exec, so that a child program opens
// the device itself): a port without carrier neither blocks nor becomes the controlling
// terminal. Opening only reads the settings; the first write that drives the UART (Engage) puts
// the tty into raw mode with CLOCAL and no flow control, so that a program that probes for the
// chip and gives up leaves the device exactly as found. The rate and framing stay as found until
// the program sets them.
//
// Only a device that may be a line is opened (OpenLineDevice: a terminal device, not our own
// terminal, never the system's console). The port is ours alone (LineClaim): on open it takes
// the exclusive lock picocom takes (flock on the descriptor, gone with it at close) and writes the
// UUCP lock file minicom honours (removed at every way out; one a kill left behind is stale
// once its process has gone); a device that another live program holds is closed again unread,
// OpenProblem saying who holds it. The program that started us, or any other ancestor, shares
// its line with us; the transfer program we start is let through by the same rule.
//
// At the end (also from a signal or fault, through the process's clean-ups) everything that no
// UART register names (flow control, canonical mode, echo, output processing, ...) is put back
// as found; the rate and framing keep what the program set, as a UART does. A stop (job
// control) gives the same back until the program continues.
//
// A change of the tty's modes starts from the modes last read on this descriptor (at open, or
// read back after the last change) while nothing can have changed them since: the machine has
// not slept, no stop gave the line back and no child was started (a transfer program changes
// the line's modes while we wait for it). A change that asks for what the device has then is
// not made; every change made is read back, which is how one the device took only in part is
// found.
//
// HUPCL follows DTR at once: off while DTR is on, so that not even a crash or a kill drops a
// call; on while DTR is off, so that the line is hung up when it closes. A device that answers
// the modem-line requests with ENOTTY or EINVAL (a pty) simply has no modem lines; one whose
// other side has gone (end of file, EIO) reads with every modem input off.
//
// Received bytes come from the host in batches, one read after each of the machine's sleeps;
// each byte reaches the UART at its arrival time in the line's own time (SerialReadPacing), so
// that the program sees them as a PC's chip would have taken them.
//
// A host that refuses every write for a second beyond the time its queued characters need (a
// peer that stopped reading) is treated as a dead wire: what is waiting is dropped, so that the
// transmitter never stalls, as an 8250 without flow control never does.

#include <termios.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/host/interfaces/clock.h"
#include "platform/host/interfaces/serial_line.h"
#include "platform/host/serial/line_claim.h"
#include "platform/host/serial/line_device.h"
#include "platform/host/serial/serial_read_pacing.h"
#include "platform/host/tty/tty_modes.h"

namespace varlisk::host {

class TtySerialLine final : public SerialLine {
 public:
  TtySerialLine(std::string devicePath, const Clock& clock);
  ~TtySerialLine() override;
  TtySerialLine(const TtySerialLine&) = delete;
  TtySerialLine& operator=(const TtySerialLine&) = delete;

  bool Open(LineFound& found) override;
  const char* OpenProblem() const override { return openProblem_.c_str(); }
  bool OpenHeldElsewhere() const override { return heldElsewhere_; }
  void Engage() override;
  void Apply(const LineSettings& settings) override;
  void SetModemControl(const ModemControl& control) override;
  ModemStatus ReadModemStatus() override;
  size_t Receive(ReceivedChar* out, size_t room) override;
  bool ReadyToTransmit() const override;
  void Transmit(uint8_t value) override;
  void Poll() override;
  int WaitDescriptor() const override;
  int64_t NextDeadlineMicros() const override;
  int64_t NextArrivalMicros() const override;
  void BeforeWait(bool arrivalEndsWait) override;
  void AfterWait() override { pacing_.AfterWait(); }

  const std::string& devicePath() const { return devicePath_; }
  bool isOpen() const { return fd_ >= 0; }
  bool hasModemLines() const { return hasModemLines_; }
  // The rate the host reported after the last change (0 before any).
  uint32_t rateReadBack() const { return rateReadBack_; }
  // The first setting the device did not take, in words ("raw mode not set: tcsetattr:
  // Input/output error", "the device runs at 9600 bps, not the 10000 bps the program set"), a
  // rate first: it is what the far end notices; empty when every one took.
  std::string SettingsProblem() const override;

 private:
  // Puts back what the program had no say in; async-signal-safe, and done once.
  void GiveBack();
  static void GiveBackFromCleanup(void* self);
  // A stop gives the same back for a while (the program's own modes are kept and come back on
  // the continue); async-signal-safe.
  void GiveBackForStop();
  void TakeBackAfterStop();
  static void GiveBackFromStop(void* self);
  static void TakeBackFromStop(void* self);
  // Which change a settings failure was kept for.
  enum class SettingsChange : uint8_t {
    kNone,
    kRawMode,
    kFraming,
    kRate,
    kHangUpOnClose,
    kStopGiveBack,
    kStopTakeBack,
    kGiveBack,
  };
  // Applies and reads back (ApplyTtyModes), keeping the first failure; async-signal-safe.
  bool ApplyModes(SettingsChange change, const termios& modes);
  // The program's changes: one that asks for what the device is known to have is not made;
  // what a change made is read back and known from then on.
  bool ChangeModes(SettingsChange change, const termios& modes);
  // The device's modes: known from the last read of this descriptor while nothing could have
  // changed them since, else read (false when they cannot be: errno says why).
  bool ReadModes(termios& modes);
  // What another program could have changed is no longer known (async-signal-safe).
  void ForgetModes() { modesChanges_.fetch_add(1); }
  void KeepSettingsFailure(SettingsChange change, const TtyModesResult& result);
  // tcgetattr before a change failed (errno says why).
  void KeepReadFailure(SettingsChange change);
  // The found modes of what the program had no say in, on top of now.
  termios GivenBackModes(const termios& now) const;
  void SetHangUpOnClose(bool hangUp);
  // How long the host may refuse writes before the waiting bytes are dropped.
  int64_t StallLimitMicros() const;
  uint32_t ReadRate();
  void SetRate(uint32_t bitsPerSecond);
  // False when the settings could not be read to change them.
  bool SetStandardRate(speed_t code);
  void Flush();
  void SetCharacterBits(uint8_t bits);
  // Reads the host into the empty read-ahead; false when nothing came.
  bool ReadHost(int64_t nowMicros);

  std::string devicePath_;
  const Clock& clock_;
  std::string openProblem_;
  bool heldElsewhere_ = false;
  int fd_ = -1;
  std::unique_ptr<LineClaim> claim_;
  struct FoundModes;
  std::unique_ptr<FoundModes> found_;  // the tty's settings as opened, given back at the end
  int cleanupSlot_ = -1;
  int stopSlot_ = -1;
  std::atomic<bool> stoppedWithLine_{false};
  std::atomic<bool> engaged_{false};  // read by the clean-up, which may run in a signal handler
  std::atomic<bool> givenBack_{false};
  // The modes last read from the descriptor, good while neither count has moved since: the
  // times the machine slept, a stop gave the line back or a give-back changed it, and the
  // children started (which open the device themselves).
  termios knownModes_{};
  bool modesKnown_ = false;
  unsigned knownAtChange_ = 0;
  unsigned knownAtChild_ = 0;
  std::atomic<unsigned> modesChanges_{0};
  bool hasModemLines_ = false;
  ModemControl control_{};
  bool breakOn_ = false;
  uint32_t rateReadBack_ = 0;
  // The first failed change and how it failed, as codes: a signal handler may keep one.
  SettingsChange settingsFailedAt_ = SettingsChange::kNone;
  TtyModesResult settingsFailure_{};
  uint32_t rateRefused_ = 0;     // the first rate set that the device would not run, or 0
  uint32_t rateRunInstead_ = 0;  // what it ran then (0: it did not say)
  uint8_t characterBits_ = 10;   // start, data, parity and stop bits of the framing in force

  // Reads: what the host already has is read in one call into the read-ahead and handed to the
  // UART as it has room and as each byte's arrival time comes (see SerialReadPacing).
  // What the kernel holds for a tty at most. Made when the line first opens: the ports that are
  // never opened cost no memory for it.
  static constexpr size_t kReadAheadBytes = 4096;
  std::unique_ptr<uint8_t[]> readAhead_;
  size_t readAheadFirst_ = 0;
  size_t readAheadCount_ = 0;
  SerialReadPacing pacing_;
  int64_t hungUpRetryMicros_ = 0;
  bool hungUp_ = false;

  // Writes are gathered briefly so that a paced transmitter does not cost one call per byte.
  std::vector<uint8_t> pending_;
  int64_t flushDueMicros_ = -1;
  // When the host began refusing every write (no byte taken since), or -1.
  int64_t refusedSinceMicros_ = -1;
};

}  // namespace varlisk::host
