#pragma once
// The line side of a UART: what the chip's pins are connected to. A host tty or pty in real
// runs, a scripted peer in tests. Plain types only, so that the host side needs no machine
// header and the machine needs no host header.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace varlisk::host {

enum class Parity : uint8_t { kNone, kOdd, kEven, kMark, kSpace };

// What the UART's divisor latch and line control register ask of the line.
struct LineSettings {
  uint32_t bitsPerSecond = 9600;
  uint8_t dataBits = 8;  // 5 to 8
  Parity parity = Parity::kNone;
  uint8_t stopBits = 1;  // 1 or 2 (with 5 data bits, 2 means one and a half)
  bool breakOn = false;

  bool operator==(const LineSettings&) const = default;
};

// The two outputs the UART drives towards the modem.
struct ModemControl {
  bool dtr = false;
  bool rts = false;

  bool operator==(const ModemControl&) const = default;
};

// The four inputs the modem drives back.
struct ModemStatus {
  bool cts = false;
  bool dsr = false;
  bool ring = false;
  bool carrier = false;

  bool operator==(const ModemStatus&) const = default;
};

// A line without modem lines (a pty, a null-modem cable) looks like a modem that is ready and
// connected.
inline constexpr ModemStatus kNoModemLines{true, true, false, true};
// A line whose other side has gone (a closed pty master, a device hung up) drives nothing.
inline constexpr ModemStatus kLineGone{false, false, false, false};

// Faults the receiver found with a character, as bits.
namespace line_error {
inline constexpr uint8_t kOverrun = 0x01;
inline constexpr uint8_t kParity = 0x02;
inline constexpr uint8_t kFraming = 0x04;
inline constexpr uint8_t kBreak = 0x08;
}  // namespace line_error

struct ReceivedChar {
  uint8_t value = 0;
  uint8_t errors = 0;  // line_error bits
};

// What the line was like when it was opened, so that the UART's registers first read back
// the host's settings and modem lines.
struct LineFound {
  LineSettings settings;
  ModemControl control;
  // The modem inputs, where the line read them while opening; else the UART asks.
  std::optional<ModemStatus> status;
};

class SerialLine {
 public:
  virtual ~SerialLine() = default;

  // Called on the UART's first register access. False means no device is there: the UART
  // then answers nothing, as an empty socket does.
  virtual bool Open(LineFound& found) = 0;
  // Why the last Open found no device, in the host's words ("No such file or directory"); empty
  // while the line is open or was never tried. The launcher tells the user; the UART never sees it.
  virtual const char* OpenProblem() const { return ""; }
  // The last Open found the device held by another program (OpenProblem names it): the remedy
  // then is that program, not the device's name.
  virtual bool OpenHeldElsewhere() const { return false; }
  // The first setting the open line did not take (its rate, framing or modes), in the host's
  // words, for the user once the program has ended; empty when every one took.
  virtual std::string SettingsProblem() const { return {}; }
  // Called when the program first drives the chip (line control, divisor, modem control, an
  // interrupt enabled, a character written), not while it only probes it by reading registers
  // and clearing IER: a program that looks for a UART and gives up leaves the device as found.
  virtual void Engage() {}

  virtual void Apply(const LineSettings& settings) = 0;
  virtual void SetModemControl(const ModemControl& control) = 0;
  virtual ModemStatus ReadModemStatus() = 0;

  // Takes up to room received characters (no more than the receiver can hold, so that
  // nothing is taken from the host that the receiver would have to drop); returns how many.
  virtual size_t Receive(ReceivedChar* out, size_t room) = 0;
  // Whether the line takes another character now; a full host buffer holds the transmitter.
  virtual bool ReadyToTransmit() const = 0;
  virtual void Transmit(uint8_t value) = 0;

  // Brings host events in. Called often (at every interrupt delivery point): implementations
  // keep their system calls rare.
  virtual void Poll() {}
  // A host descriptor that becomes readable when a character arrives, or -1.
  virtual int WaitDescriptor() const { return -1; }
  // When the line next needs a Poll on its own (clock microseconds), or -1.
  virtual int64_t NextDeadlineMicros() const { return -1; }
  // When the next received character is there to be taken (a time already past means now),
  // or the line wants to look for one, for lines that know without a descriptor; -1 when
  // unknown or none. The UART asks only while its receiver has room.
  virtual int64_t NextArrivalMicros() const { return -1; }
  // The machine is about to sleep, and whether a character arriving should end the sleep (a
  // program waiting for received data) or not (one that only a key or a tick wakes).
  virtual void BeforeWait(bool /*arrivalEndsWait*/) {}
  // The machine has woken: what the host holds is to be read before the program runs again.
  virtual void AfterWait() {}
};

}  // namespace varlisk::host
