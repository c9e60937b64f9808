#include "platform/devices/uart8250.h"

#include <algorithm>
#include <array>

#include "platform/core/pc_hardware.h"
#include "platform/devices/uart8250_line_settings.h"
#include "platform/devices/uart8250_registers.h"

namespace varlisk {

using namespace uart;

namespace {
// The 16550 reports a quiet receiver after four character times.
constexpr int kTimeoutCharacters = 4;
// How often the modem inputs are looked at while the modem-status interrupt is enabled: every
// 10 ms, a few times within the shortest change a program acts on (a ring lasts seconds, a
// carrier drop is judged over tens of milliseconds), at a hundred host calls a second at most.
constexpr int64_t kModemPollNanos = 10'000'000;

uint8_t StatusBits(const host::ModemStatus& status) {
  return static_cast<uint8_t>((status.cts ? kMsrCts : 0) | (status.dsr ? kMsrDsr : 0) |
                              (status.ring ? kMsrRing : 0) | (status.carrier ? kMsrCarrier : 0));
}

uint8_t LineStatusErrors(uint8_t errors) {
  return static_cast<uint8_t>(((errors & host::line_error::kParity) ? kLsrParityError : 0) |
                              ((errors & host::line_error::kFraming) ? kLsrFramingError : 0) |
                              ((errors & host::line_error::kBreak) ? kLsrBreak : 0));
}

int64_t MicrosCeil(int64_t nanos) {
  return (nanos + 999) / 1000;
}
}  // namespace

Uart8250::Uart8250(PcHardware& machine, uint16_t base, host::SerialLine& line, InterruptPin pin,
                   const UartOptions& options)
    : machine_(machine), base_(base), line_(line), pin_(std::move(pin)), options_(options) {
  if (options_.chip == UartChip::k16550 && options_.fifosLeftEnabled) {
    fifosEnabled_ = true;
    fifoTriggerBits_ = options_.fifoTriggerBits & kFcrTriggerMask;
  }
  machine_.io.Map(base_, kRegisterCount, this);
  machine_.cpu.AttachDevice(this);
}

Uart8250::~Uart8250() {
  if (pinHigh_ && pin_) pin_(false);
  machine_.cpu.DetachDevice(this);
  machine_.io.Unmap(base_, kRegisterCount);
}

bool Uart8250::OpenOnFirstAccess() {
  opened_ = true;
  host::LineFound found;
  present_ = line_.Open(found);
  if (!present_) return false;
  // The registers first read back what the host line already has.
  const uint16_t divisor = DivisorForBitsPerSecond(found.settings.bitsPerSecond);
  dll_ = static_cast<uint8_t>(divisor);
  dlm_ = static_cast<uint8_t>(divisor >> 8);
  lcr_ = static_cast<uint8_t>(LineControlFor(found.settings) & ~kLcrBreak);
  appliedSettings_ = found.settings;
  settingsApplied_ = true;
  mcr_ =
      static_cast<uint8_t>((found.control.dtr ? kMcrDtr : 0) | (found.control.rts ? kMcrRts : 0));
  appliedControl_ = found.control;
  msr_ = StatusBits(found.status ? *found.status : line_.ReadModemStatus());
  UpdateInterrupt();
  return true;
}

uint8_t Uart8250::In(uint16_t port) {
  if (!EnsureOpen()) return IoBus::kOpenBus;
  return ReadRegister(static_cast<uint16_t>(port - base_));
}

void Uart8250::Out(uint16_t port, uint8_t value) {
  if (!EnsureOpen()) return;
  const auto offset = static_cast<uint16_t>(port - base_);
  // A write from the program happens now; one from a handler at the chip's time (AccessNanos).
  if (!machine_.cpu.InHardwareInterrupt()) chipNanos_ = std::max(chipNanos_, NowNanos());
  if (!engaged_ && DrivesTheLine(offset, value)) {
    engaged_ = true;
    line_.Engage();
  }
  WriteRegister(offset, value);
}

bool Uart8250::DrivesTheLine(uint16_t offset, uint8_t value) const {
  switch (offset) {
    case kData:
    case kLineControl:
    case kModemControl:
      return true;
    case kInterruptEnable:
      // Clearing IER is how a program probes for the chip; so are the scratch register and FCR.
      return value != 0 || (lcr_ & kLcrDivisorLatch) != 0;
    default:
      return false;
  }
}

uint8_t Uart8250::ReadRegister(uint16_t offset) {
  const bool latch = (lcr_ & kLcrDivisorLatch) != 0;
  switch (offset) {
    case kData:
      return latch ? dll_ : ReadReceiver();
    case kInterruptEnable:
      return latch ? dlm_ : ier_;
    case kInterruptId:
      return ReadInterruptId();
    case kLineControl:
      return lcr_;
    case kModemControl:
      return mcr_;
    case kLineStatus:
      return ReadLineStatus();
    case kModemStatus:
      return ReadModemStatus();
    default:
      return scr_;
  }
}

void Uart8250::WriteRegister(uint16_t offset, uint8_t value) {
  const bool latch = (lcr_ & kLcrDivisorLatch) != 0;
  switch (offset) {
    case kData:
      if (latch) {
        dll_ = value;
        divisorWritten_ = true;
      } else {
        WriteHolding(value);
      }
      return;
    case kInterruptEnable:
      if (latch) {
        dlm_ = value;
        divisorWritten_ = true;
      } else {
        WriteInterruptEnable(value);
      }
      return;
    case kInterruptId:
      if (options_.chip == UartChip::k16550) WriteFifoControl(value);
      return;
    case kLineControl:
      WriteLineControl(value);
      return;
    case kModemControl:
      WriteModemControl(value);
      return;
    case kScratch:
      scr_ = value;
      return;
    default:
      return;  // LSR and MSR are not written
  }
}

void Uart8250::WriteHolding(uint8_t value) {
  // A full THR is overwritten; a full transmit FIFO drops the byte.
  if (transmit_.size() >= TransmitCapacity()) {
    if (fifosEnabled_) return;
    transmit_.pop_back();
  }
  transmit_.push_back(value);
  transmitterEmptyPending_ = false;
  RunTransmitter(AccessNanos(), false);
  UpdateInterrupt();
}

void Uart8250::WriteInterruptEnable(uint8_t value) {
  const uint8_t before = ier_;
  ier_ = value & kIerWritable;
  const bool transmitTurnedOn = !(before & kIerTransmitterEmpty) && (ier_ & kIerTransmitterEmpty);
  if (transmitTurnedOn && transmit_.empty()) transmitterEmptyPending_ = true;
  if (!(before & kIerModemStatus) && (ier_ & kIerModemStatus)) nextModemPollNanos_ = 0;
  UpdateInterrupt();
}

void Uart8250::WriteFifoControl(uint8_t value) {
  const bool enable = (value & kFcrEnable) != 0;
  if (enable != fifosEnabled_) {
    // Switching the FIFOs on or off empties them.
    fifosEnabled_ = enable;
    receive_.clear();
    transmit_.clear();
    timeoutPending_ = false;
  }
  if (!enable) {
    UpdateInterrupt();
    return;
  }
  fifoTriggerBits_ = value & kFcrTriggerMask;
  if (value & kFcrClearReceive) {
    receive_.clear();
    timeoutPending_ = false;
  }
  if ((value & kFcrClearTransmit) && !transmit_.empty()) {
    transmit_.clear();
    transmitterEmptyPending_ = true;
  }
  UpdateInterrupt();
}

void Uart8250::WriteLineControl(uint8_t value) {
  lcr_ = value;
  if (!(lcr_ & kLcrDivisorLatch)) ApplyLineSettings();
}

void Uart8250::WriteModemControl(uint8_t value) {
  const bool wasLoopback = (mcr_ & kMcrLoopback) != 0;
  mcr_ = value & kMcrWritable;
  const bool loopback = (mcr_ & kMcrLoopback) != 0;
  ApplyModemControl();
  if (loopback) {
    SetModemInputs(LoopbackStatus());
  } else if (wasLoopback) {
    SetModemInputs(line_.ReadModemStatus());
  }
  UpdateInterrupt();
}

uint8_t Uart8250::ReadReceiver() {
  if (receive_.empty()) return lastReceived_;
  lastReceived_ = receive_.front().value;
  receive_.pop_front();
  // Only the FIFO's time-out looks at the activity time, and turning the FIFOs on empties the
  // receiver, so without them the clock need not be read for every character.
  if (fifosEnabled_) receiveActivityNanos_ = AccessNanos();
  timeoutPending_ = false;
  if (!receive_.empty()) HeadBecomesCurrent();
  UpdateInterrupt();
  return lastReceived_;
}

uint8_t Uart8250::ReadInterruptId() {
  const uint8_t value = InterruptId();
  if ((value & kIirCauseMask) == kIirTransmitterEmpty) {
    transmitterEmptyPending_ = false;
    UpdateInterrupt();
  }
  return value;
}

uint8_t Uart8250::PeekLineStatus() const {
  uint8_t value = lineErrors_;
  if (!receive_.empty()) value |= kLsrDataReady;
  if (transmit_.empty()) value |= kLsrHoldingEmpty;
  if (transmit_.empty() && !shifting_) value |= kLsrTransmitterEmpty;
  if (fifosEnabled_ && receive_.any_of([](const host::ReceivedChar& c) { return c.errors != 0; })) {
    value |= kLsrFifoError;
  }
  return value;
}

uint8_t Uart8250::ReadLineStatus() {
  const uint8_t value = PeekLineStatus();
  lineErrors_ = 0;
  UpdateInterrupt();
  return value;
}

uint8_t Uart8250::ReadModemStatus() {
  SetModemInputs((mcr_ & kMcrLoopback) ? LoopbackStatus() : line_.ReadModemStatus());
  const uint8_t value = msr_;
  msr_ &= static_cast<uint8_t>(~kMsrDeltas);
  UpdateInterrupt();
  return value;
}

void Uart8250::SetModemInputs(const host::ModemStatus& status) {
  const uint8_t now = StatusBits(status);
  const uint8_t changed = static_cast<uint8_t>((msr_ ^ now) & 0xF0);
  uint8_t deltas = 0;
  if (changed & kMsrCts) deltas |= kMsrDeltaCts;
  if (changed & kMsrDsr) deltas |= kMsrDeltaDsr;
  if (changed & kMsrCarrier) deltas |= kMsrDeltaCarrier;
  if ((msr_ & kMsrRing) && !(now & kMsrRing)) deltas |= kMsrTrailingRing;
  msr_ = static_cast<uint8_t>((msr_ & kMsrDeltas) | deltas | now);
}

host::ModemStatus Uart8250::LoopbackStatus() const {
  return host::ModemStatus{(mcr_ & kMcrRts) != 0, (mcr_ & kMcrDtr) != 0, (mcr_ & kMcrOut1) != 0,
                           (mcr_ & kMcrOut2) != 0};
}

void Uart8250::ApplyLineSettings() {
  host::LineSettings settings = LineSettingsFor(lcr_, divisor());
  // Until the program writes the divisor the line keeps the rate it was found at, which the
  // divisor read back may only approximate (a host line at 230,400 bps reads back 1).
  if (!divisorWritten_) settings.bitsPerSecond = appliedSettings_.bitsPerSecond;
  if (settingsApplied_ && settings == appliedSettings_) return;
  line_.Apply(settings);
  appliedSettings_ = settings;
  settingsApplied_ = true;
}

void Uart8250::ApplyModemControl() {
  host::ModemControl control;
  if (!(mcr_ & kMcrLoopback)) {
    control.dtr = (mcr_ & kMcrDtr) != 0;
    control.rts = (mcr_ & kMcrRts) != 0;
  }
  if (control == appliedControl_) return;
  line_.SetModemControl(control);
  appliedControl_ = control;
}

bool Uart8250::RunTransmitter(int64_t upToNanos, bool handlerTakesTurns) {
  while (shifting_ && upToNanos >= shiftDoneNanos_) {
    shifting_ = false;
    const int64_t doneNanos = shiftDoneNanos_;
    FinishCharacter(shiftRegister_, doneNanos);
    if (transmit_.empty()) break;
    // The next character follows the last stop bit at once, and THR is empty from then on.
    StartNextCharacter(doneNanos);
    if (handlerTakesTurns && transmitterEmptyPending_ && (ier_ & kIerTransmitterEmpty) &&
        (mcr_ & kMcrOut2)) {
      // Its handler refills THR at that moment, before the next character ends: the machine
      // takes the interrupt now, and the handler's accesses happen at the chip's time.
      chipNanos_ = std::max(chipNanos_, doneNanos);
      return true;
    }
  }
  if (!shifting_ && !transmit_.empty()) StartNextCharacter(upToNanos);
  return false;
}

void Uart8250::StartNextCharacter(int64_t startNanos) {
  const bool loopback = (mcr_ & kMcrLoopback) != 0;
  if (!loopback && !line_.ReadyToTransmit()) return;
  shiftRegister_ = transmit_.front();
  transmit_.pop_front();
  shifting_ = true;
  shiftDoneNanos_ = startNanos + CharacterTime();
  if (transmit_.empty()) transmitterEmptyPending_ = true;
}

void Uart8250::FinishCharacter(uint8_t value, int64_t nowNanos) {
  if (mcr_ & kMcrLoopback) {
    Receive(host::ReceivedChar{value, 0}, nowNanos);
  } else {
    line_.Transmit(value);
  }
}

void Uart8250::RunReceiver(int64_t nowNanos) {
  if (mcr_ & kMcrLoopback) return;
  const size_t room = ReceiveCapacity() - std::min(ReceiveCapacity(), receive_.size());
  if (room == 0) return;
  std::array<host::ReceivedChar, kFifoDepth> taken;
  const size_t count = line_.Receive(taken.data(), std::min<size_t>(room, taken.size()));
  for (size_t i = 0; i < count && i < taken.size(); ++i) Receive(taken[i], nowNanos);
}

void Uart8250::Receive(const host::ReceivedChar& received, int64_t nowNanos) {
  receiveActivityNanos_ = nowNanos;
  timeoutPending_ = false;
  if (received.errors & host::line_error::kOverrun) lineErrors_ |= kLsrOverrun;
  if (receive_.size() >= ReceiveCapacity()) {
    // Overrun: RBR is overwritten; a full FIFO loses the new character.
    lineErrors_ |= kLsrOverrun;
    if (fifosEnabled_) return;
    receive_.pop_back();
  }
  receive_.push_back(received);
  if (receive_.size() == 1) HeadBecomesCurrent();
}

void Uart8250::HeadBecomesCurrent() {
  lineErrors_ |= LineStatusErrors(receive_.front().errors);
}

size_t Uart8250::TriggerLevel() const {
  switch (fifoTriggerBits_ >> 6) {
    case 0:
      return 1;
    case 1:
      return 4;
    case 2:
      return 8;
    default:
      return 14;
  }
}

uint8_t Uart8250::InterruptId() const {
  const uint8_t fifoBits = fifosEnabled_ ? kIirFifosEnabled : 0;
  if ((ier_ & kIerLineStatus) && lineErrors_) return fifoBits | kIirLineStatus;
  if (ier_ & kIerReceivedData) {
    if (ReceiveReady()) return fifoBits | kIirReceivedData;
    if (timeoutPending_) return fifoBits | kIirCharacterTimeout;
  }
  if ((ier_ & kIerTransmitterEmpty) && transmitterEmptyPending_) {
    return fifoBits | kIirTransmitterEmpty;
  }
  if ((ier_ & kIerModemStatus) && (msr_ & kMsrDeltas)) return fifoBits | kIirModemStatus;
  return fifoBits | kIirNonePending;
}

void Uart8250::UpdateInterrupt() {
  const bool high = (mcr_ & kMcrOut2) && !(InterruptId() & kIirNonePending);
  if (high == pinHigh_) return;
  pinHigh_ = high;
  if (pin_) pin_(high);
}

int64_t Uart8250::NowNanos() const {
  return machine_.NowMicros() * 1000;
}

int64_t Uart8250::AccessNanos() {
  if (!machine_.cpu.InHardwareInterrupt()) chipNanos_ = std::max(chipNanos_, NowNanos());
  return chipNanos_;
}

int64_t Uart8250::CharacterTime() const {
  return CharacterNanos(lcr_, divisor());
}

void Uart8250::Poll() {
  if (!opened_ || !present_) return;
  line_.Poll();
  // The clock is read only when something here runs on time: polls come at every delivery point.
  const bool timed = shifting_ || !transmit_.empty() || fifosEnabled_ || (ier_ & kIerModemStatus);
  const int64_t now = timed ? NowNanos() : 0;
  // Caught up with the line: a handler taken now acts now.
  if (timed && !((shifting_ || !transmit_.empty()) && RunTransmitter(now, true))) {
    chipNanos_ = std::max(chipNanos_, now);
  }
  RunReceiver(now);
  if ((ier_ & kIerModemStatus) && !(mcr_ & kMcrLoopback) && now >= nextModemPollNanos_) {
    SetModemInputs(line_.ReadModemStatus());
    nextModemPollNanos_ = now + kModemPollNanos;
  }
  if (fifosEnabled_ && !receive_.empty() && !timeoutPending_ &&
      now >= receiveActivityNanos_ + kTimeoutCharacters * CharacterTime()) {
    timeoutPending_ = true;
  }
  UpdateInterrupt();
}

void Uart8250::BeforeWait(bool newsEndsWait) {
  if (opened_ && present_) line_.BeforeWait(newsEndsWait);
}

void Uart8250::AfterWait(bool /*descriptorQuiet*/) {
  if (opened_ && present_) line_.AfterWait();
}

int Uart8250::WaitDescriptor() const {
  if (!opened_ || !present_ || (mcr_ & kMcrLoopback)) return -1;
  if (receive_.size() >= ReceiveCapacity()) return -1;
  return line_.WaitDescriptor();
}

int64_t Uart8250::NextDeadlineMicros() const {
  if (!opened_ || !present_) return -1;
  int64_t next = -1;
  const auto consider = [&next](int64_t micros) {
    if (micros >= 0 && (next < 0 || micros < next)) next = micros;
  };
  if (shifting_) consider(MicrosCeil(shiftDoneNanos_));
  if (fifosEnabled_ && !receive_.empty() && !timeoutPending_) {
    consider(MicrosCeil(receiveActivityNanos_ + kTimeoutCharacters * CharacterTime()));
  }
  if ((ier_ & kIerModemStatus) && !(mcr_ & kMcrLoopback)) {
    consider(MicrosCeil(nextModemPollNanos_));
  }
  consider(line_.NextDeadlineMicros());
  // A character waiting on the line is taken as soon as the receiver has room.
  if (!(mcr_ & kMcrLoopback) && receive_.size() < ReceiveCapacity()) {
    consider(line_.NextArrivalMicros());
  }
  return next;
}

}  // namespace varlisk
