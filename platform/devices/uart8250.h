#pragma once
// The 8250-family UART: 8250/16450, and the 16550 with its 16-byte FIFOs.
//
// One field per data-sheet register; after every change the interrupt identification and the
// interrupt pin are worked out again from them (UpdateInterrupt). The pin reaches the IRQ line
// only while MCR's OUT2 is on, as on the PC's serial card. The chip knows neither what its pin
// nor what its line is wired to: both are given from outside.
//
// Quirks the model keeps:
// - The transmitter-empty cause is raised when THR empties, and when IER's bit 1 is turned on
//   while THR is empty; it is cleared by writing THR, or by reading IIR while it is the cause.
// - A character takes its real time on the wire (start, data, parity, stop bits at the
//   divisor's rate, on the machine clock); THR and the shift register make two stages. However
//   late the host wakes the machine, the characters follow each other back to back in the
//   line's time: each THR-empty interrupt is taken, and its handler's THR write counted, at
//   the moment THR emptied, so a step catches up with every character due, no faster.
// - Received characters are taken from the line only as the receiver can hold them (RBR, or
//   the FIFO's free room), so nothing is lost below the program; an overrun comes only from a
//   line that reports one.
// - The host line is opened on the first register access, so a port the program never touches
//   stays untouched; when nothing can be opened the registers read 0xFF, as an empty socket.
//   It is engaged (put into the mode the chip needs) only by the first write that drives it, so
//   a program that probes for the chip and gives up leaves the host device as it was.
// - The line settings are handed to the line when LCR is written with the divisor latch bit
//   clear, so the two halves of a divisor never make a passing rate. The rate the line was
//   found at stays until the divisor is written, so that setting the framing alone leaves it.
// - Loopback (MCR bit 4) feeds the transmitter into the receiver and the modem outputs into
//   MSR, and holds the outputs towards the line inactive, as the chip does.

#include <cstdint>
#include <functional>

#include "platform/core/device.h"
#include "platform/core/io_bus.h"
#include "platform/devices/uart8250_fifo.h"
#include "platform/devices/uart8250_registers.h"
#include "platform/host/interfaces/serial_line.h"

namespace varlisk {

class PcHardware;

enum class UartChip : uint8_t {
  k16450,  // 8250A / 16450: no FIFOs
  k16550,  // FIFOs, off after reset unless an earlier program left them on
};

struct UartOptions {
  UartChip chip = UartChip::k16450;
  // 16550 only: the FIFOs as an earlier program left them (FCR bit 0 and the trigger bits).
  bool fifosLeftEnabled = false;
  uint8_t fifoTriggerBits = 0xC0;  // 14 bytes
};

class Uart8250 final : public IoDevice, public Device {
 public:
  using InterruptPin = std::function<void(bool)>;

  // Claims base .. base + 7 on the bus and attaches to the processor as a polled device.
  Uart8250(PcHardware& machine, uint16_t base, host::SerialLine& line, InterruptPin pin,
           const UartOptions& options = {});
  ~Uart8250() override;
  Uart8250(const Uart8250&) = delete;
  Uart8250& operator=(const Uart8250&) = delete;

  uint8_t In(uint16_t port) override;
  void Out(uint16_t port, uint8_t value) override;

  void Poll() override;
  int WaitDescriptor() const override;
  int64_t NextDeadlineMicros() const override;
  void BeforeWait(bool newsEndsWait) override;
  void AfterWait(bool descriptorQuiet) override;

  // For tests and tools: the registers as the chip holds them, without side effects.
  uint16_t base() const { return base_; }
  bool opened() const { return opened_; }
  bool present() const { return present_; }
  uint8_t ier() const { return ier_; }
  uint8_t lcr() const { return lcr_; }
  uint8_t mcr() const { return mcr_; }
  uint16_t divisor() const { return static_cast<uint16_t>(dll_ | (dlm_ << 8)); }
  uint8_t PeekInterruptId() const { return InterruptId(); }
  uint8_t PeekLineStatus() const;
  bool pinHigh() const { return pinHigh_; }
  bool fifosEnabled() const { return fifosEnabled_; }
  size_t receiveHeld() const { return receive_.size(); }

 private:
  // Opens the line on first use; false while no UART answers here. Every register access asks,
  // so the answer once known costs no call.
  bool EnsureOpen() { return opened_ ? present_ : OpenOnFirstAccess(); }
  bool OpenOnFirstAccess();
  // Whether a write makes the line do something, as opposed to probing for the chip.
  bool DrivesTheLine(uint16_t offset, uint8_t value) const;
  uint8_t ReadRegister(uint16_t offset);
  void WriteRegister(uint16_t offset, uint8_t value);

  void WriteHolding(uint8_t value);
  void WriteInterruptEnable(uint8_t value);
  void WriteFifoControl(uint8_t value);
  void WriteLineControl(uint8_t value);
  void WriteModemControl(uint8_t value);
  uint8_t ReadReceiver();
  uint8_t ReadInterruptId();
  uint8_t ReadLineStatus();
  uint8_t ReadModemStatus();

  // The transmitter: finishes characters whose time is up to upToNanos and starts the next.
  // With handlerTakesTurns it stops where THR empties with its interrupt enabled (and OUT2 on,
  // so that it reaches the IRQ line): the handler then refills THR at that moment of the line's
  // time rather than at the host's wake-up. True when it stopped there.
  bool RunTransmitter(int64_t upToNanos, bool handlerTakesTurns);
  void StartNextCharacter(int64_t startNanos);
  void FinishCharacter(uint8_t value, int64_t nowNanos);
  // The receiver: takes from the line what it has room for.
  void RunReceiver(int64_t nowNanos);
  void Receive(const host::ReceivedChar& received, int64_t nowNanos);
  void HeadBecomesCurrent();
  void ApplyLineSettings();
  void ApplyModemControl();
  void SetModemInputs(const host::ModemStatus& status);
  host::ModemStatus LoopbackStatus() const;

  size_t ReceiveCapacity() const { return fifosEnabled_ ? 16 : 1; }
  size_t TransmitCapacity() const { return fifosEnabled_ ? 16 : 1; }
  size_t TriggerLevel() const;
  // Asked on every interrupt update: inline, and without the FIFOs just "RBR holds one".
  bool ReceiveReady() const {
    return fifosEnabled_ ? receive_.size() >= TriggerLevel() : !receive_.empty();
  }
  uint8_t InterruptId() const;
  void UpdateInterrupt();
  int64_t NowNanos() const;
  // The time of a register access: the clock's now, except in a handler that the machine runs
  // while it catches up, whose accesses happen at the chip time of the event that raised it.
  int64_t AccessNanos();
  int64_t CharacterTime() const;

  PcHardware& machine_;
  uint16_t base_;
  host::SerialLine& line_;
  InterruptPin pin_;
  UartOptions options_;

  bool opened_ = false;
  bool present_ = false;
  bool engaged_ = false;  // the line has been told that the program drives the chip

  // Registers.
  uint8_t ier_ = 0;
  uint8_t lcr_ = 0x03;
  uint8_t mcr_ = 0;
  uint8_t msr_ = 0;
  uint8_t scr_ = 0;
  uint8_t dll_ = 12;
  uint8_t dlm_ = 0;
  uint8_t lineErrors_ = 0;  // LSR bits 1-4 waiting to be read
  bool fifosEnabled_ = false;
  uint8_t fifoTriggerBits_ = 0;

  UartFifo<host::ReceivedChar, uart::kFifoDepth> receive_;  // RBR, or the receive FIFO
  uint8_t lastReceived_ = 0;                      // RBR keeps the last character once read
  UartFifo<uint8_t, uart::kFifoDepth> transmit_;  // THR, or the transmit FIFO
  bool shifting_ = false;                         // the shift register holds a character
  uint8_t shiftRegister_ = 0;
  int64_t shiftDoneNanos_ = 0;
  int64_t chipNanos_ = 0;  // where the chip's own time stands; never goes back
  bool transmitterEmptyPending_ = false;
  // 16550 character time-out: the receiver was last active at this time.
  int64_t receiveActivityNanos_ = 0;
  bool timeoutPending_ = false;
  int64_t nextModemPollNanos_ = 0;

  bool divisorWritten_ = false;  // the program has set the divisor latch since the line opened
  host::LineSettings appliedSettings_{};
  bool settingsApplied_ = false;
  host::ModemControl appliedControl_{};
  bool pinHigh_ = false;
};

}  // namespace varlisk
