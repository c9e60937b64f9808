#pragma once
// When a host serial line is read, what a read says about when its bytes arrived, and what the
// machine's sleeps arm. Plain arithmetic on clock values, so that a table test can drive it.
//
// A PC's receiver takes each character at the moment its stop bit ends; the host hands them
// over in batches. So every batch is given arrival times one character apart, ending at the
// read (bytes in the kernel have arrived), but not before the last read that found the kernel
// drained, less the host's step (they were not there then), and never ahead of the stream's
// own schedule of one character a byte by more than the host's step. The character here is
// that of a far end whose clock runs as fast as a receiver still takes (1/32 fast): such a far
// end is received at its own rate, and one faster than that (a pty knows no rate) is held to
// it, as the wire would have carried its bytes. The allowance is a rate, never a catch-up: the
// schedule restarts from wherever a stream held back has got to, so that no stretch of time
// brings more bytes than a line could in it.
//
// Reads: one as soon as the machine has woken from a sleep, before the program runs again, so
// that what the program sees after any wait is what had arrived by then. Between sleeps (a
// program that runs without waiting) one read a millisecond at most.
//
// Sleeps: a quiet line wakes the machine when its first byte comes. While bytes stream in, a
// sleep that an arrival ends (a program that waits for received data) still wakes on the
// descriptor; one that only a key or a tick ends does not, and wakes only to keep the kernel's
// buffer from filling: every 1 KiB of line time, at most a second apart.

#include <cstddef>
#include <cstdint>
#include <optional>

namespace varlisk::host {

class SerialReadPacing {
 public:
  // The line's character time (start, data, parity and stop bits at its rate).
  // A new rate starts a new schedule.
  void SetCharacterNanos(int64_t nanos);
  int64_t characterNanos() const { return characterNanos_; }

  // The machine is about to sleep; whether a character arriving should end that sleep.
  void BeforeWait(bool arrivalEndsWait) { arrivalEndsWait_ = arrivalEndsWait; }
  // The machine has woken: the next read is due at once.
  void AfterWait() { armed_ = true; }

  // Whether a read of the host is due now (the read-ahead being empty).
  bool ReadDue(int64_t nowMicros) const { return armed_ || nowMicros >= nextReadMicros_; }
  // A read at nowMicros asked for `asked` bytes and got `got` (0: the kernel had none).
  void Read(int64_t nowMicros, size_t got, size_t asked);
  // The arrival time of byte `index` of the last read, in clock nanoseconds.
  int64_t ArrivalNanos(size_t index) const {
    return batchFirstNanos_ + static_cast<int64_t>(index) * paceNanos_;
  }
  // The shortest time between two arrivals: the character time of the fastest far end taken.
  int64_t paceNanos() const { return paceNanos_; }

  // Whether the coming sleep should end when the host has bytes (the read-ahead being empty).
  bool WaitOnDescriptor() const { return arrivalEndsWait_ || !streaming_; }
  // When the coming sleep should end for a read on its own (clock microseconds), or -1.
  int64_t SleepReadMicros() const;
  bool streaming() const { return streaming_; }
  bool arrivalEndsWait() const { return arrivalEndsWait_; }
  // The last read filled the read-ahead: the kernel may hold more, to be read once it is empty.
  bool MoreWaiting() const { return moreWaiting_; }
  int64_t lastReadMicros() const { return lastReadMicros_; }

  // Reads between sleeps are this far apart at least: a program that polls the chip at every
  // register access must not cost a system call each, and a millisecond is about one character
  // at 9,600 bps, so a polling program still sees each one about when it comes.
  static constexpr int64_t kReadBetweenSleepsMicros = 1'000;
  // The slack of both bounds: the host's drivers hand bytes on in steps of about a
  // millisecond, so bytes that the line carried evenly come in uneven bunches, a little ahead
  // of where the line's clock would put them.
  static constexpr int64_t kHostStepMicros = 1'000;
  // Arrivals may come this share (1/32: 3 %) of a character sooner than the line's rate: a
  // real line's far end whose clock is that fast, which a receiver still takes, would
  // otherwise be held behind without end, its bytes piling up in the kernel until it drops
  // them.
  static constexpr int64_t kFastPeerToleranceShare = 32;
  // Streaming into a sleep that no arrival ends, the line wakes once per this much line time:
  // a quarter of the 4 KiB the kernel holds for a tty, so that nothing is lost in the kernel
  // even when a wake-up comes late on a loaded host.
  static constexpr size_t kStreamingWakeBytes = 1'024;
  // ... and at least this often, so that a slow line's far end going away (end of file) is
  // noticed within a second.
  static constexpr int64_t kLongestSleepMicros = 1'000'000;

 private:
  // 9,600 bps 8N1 until told: the rate the host line assumes for a line whose rate it cannot
  // read, so that both count the same character time.
  int64_t characterNanos_ = 1'041'667;
  int64_t paceNanos_ = characterNanos_ - characterNanos_ / kFastPeerToleranceShare;
  bool arrivalEndsWait_ = true;
  bool armed_ = true;
  bool streaming_ = false;
  bool moreWaiting_ = false;
  int64_t nextReadMicros_ = 0;
  int64_t lastReadMicros_ = 0;
  int64_t quietSinceNanos_ = 0;  // the last read that found the kernel drained
  // The stream's schedule: when its next byte is due, one character after the last (or later,
  // where the stream fell behind); none while the line is quiet.
  std::optional<int64_t> streamNextNanos_;
  int64_t batchFirstNanos_ = 0;
};

}  // namespace varlisk::host
