/*
 * Plays a byte string as a series of events against the serial driver on a simulated UART and
 * compares the outcome with a model kept in deques. The first byte sets up the UART, the next two
 * size the rings, and the rest become steps. Two sides keep the model: the step code records what
 * the program sends, takes and clears, while the port observer moves bytes as the interrupt
 * handler reads and writes them. For opens, sends and clears the model changes before the driver
 * call, because the handler may run inside it. The first failure is kept and ends the run.
 */
#include "tests/support/serial/serial_event_run.h"

#include <algorithm>
#include <deque>
#include <sstream>
#include <stdexcept>

#include "platform/devices/uart8250_registers.h"
#include "tests/support/serial/serial_rig.h"

namespace varlisk::testing {

namespace {

// Reading past the end gives 0 instead of failing, so an input of any length, even an empty one,
// decodes to a run. The bytes are not copied and must outlive the source.
class ByteSource {
 public:
  ByteSource(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool empty() const { return position_ >= size_; }
  uint8_t Next() { return position_ < size_ ? data_[position_++] : 0; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t position_ = 0;
};

// Bit 0 chooses the 16550; without it the other bits are ignored. Bits 2 and 3 move up to bits 6
// and 7: setup 0x0D shifts to 0xD0 and leaves trigger bits 0xC0.
SerialRigOptions OptionsFor(uint8_t setup) {
  SerialRigOptions options;
  if (setup & 1) {
    options.uart.chip = UartChip::k16550;
    options.uart.fifosLeftEnabled = (setup & 2) != 0;
    options.uart.fifoTriggerBits = static_cast<uint8_t>((setup << 4) & 0xC0);
  }
  return options;
}

class EventRun {
 public:
  // The rig's setup comes from the first byte, so source_ must stay declared before rig_: members
  // are initialised in declaration order.
  EventRun(const uint8_t* data, size_t size)
      : source_(data, size), rig_(OptionsFor(source_.Next())) {}

  SerialRunResult Run() {
    // Sizes run from 1 to 40 (byte 39 gives 40, byte 40 gives 1), small enough for a few events to
    // fill and wrap a ring.
    receiveSize_ = static_cast<uint16_t>(1 + source_.Next() % 40);
    transmitSize_ = static_cast<uint16_t>(1 + source_.Next() % 40);
    // Set before the port opens, so that the first handler entry is already checked.
    rig_.machine.io.SetObserver([this](const IoAccess& access) { Observe(access); });
    // A run takes seconds of machine time; one that waits for minutes is stuck.
    rig_.line.SetTimeLimit(rig_.machine.NowMicros() + 600'000'000);
    try {
      Steps();
    } catch (const std::exception& stuck) {
      // When Observe threw, its failure is already recorded and Fail keeps that one; the exception
      // skipped the suffix in Steps, so the step is added here.
      Fail(stuck.what());
      result_.failure += " (step " + std::to_string(step_) + ")";
    }
    rig_.machine.io.SetObserver(nullptr);
    result_.interrupts = rig_.machine.cpu.hardwareInterruptsTaken();
    return result_;
  }

 private:
  void Steps() {
    Open();
    for (int step = 0; step < 400 && !source_.empty() && result_.ok(); ++step) {
      step_ = step;
      const uint8_t op = source_.Next();
      Step(op);
      if (result_.ok()) CheckRings();
      if (!result_.ok()) {
        result_.failure +=
            " (step " + std::to_string(step) + ", event " + std::to_string(op % 12) + ")";
      }
    }
    // Let everything queued go out, then compare what the peer got.
    if (result_.ok()) Settle();
    // An entry is normally checked when the next one begins; the last has no successor.
    CheckLastEntry();
  }

  void Fail(const std::string& what) {
    if (result_.ok()) result_.failure = what;
  }

  void Open() {
    int16_t port = 1;
    int16_t rx = static_cast<int16_t>(receiveSize_);
    int16_t tx = static_cast<int16_t>(transmitSize_);
    StatusCode status = -1;
    // Open empties both rings before it unmasks the IRQ; the handler may run as it returns.
    expectedReceive_.clear();
    expectedTransmit_.clear();
    rig_.tcq.ComOpen(port, rx, tx, status);
    if (status != kUartOpened) Fail("open failed with status " + std::to_string(status));
  }

  // The argument is read even for events that ignore it, so an event uses two bytes, plus one for
  // each character the peer sends.
  void Step(uint8_t op) {
    const uint8_t arg = source_.Next();
    switch (op % 12) {
      case 0:
      case 1: {  // the peer sends a few bytes, now or spread out at the line rate
        // For example 0x85 is 133: 133 % 24 = 13 bytes, spaced out because the top bit is set.
        const int count = arg % 24;
        const bool spaced = (arg & 0x80) != 0;
        for (int i = 0; i < count; ++i) {
          const int64_t at = spaced ? rig_.machine.NowMicros() + 1042 * i : -1;
          const uint8_t errors = (source_.Next() % 16 == 0) ? host::line_error::kParity : 0;
          // The value is the byte's position modulo 256, so a lost or swapped byte shows up. A
          // parity error does not excuse a loss: the byte is recorded as injected either way.
          rig_.line.InjectChar(static_cast<uint8_t>(injected_.size()), errors, at);
          injected_.push_back(static_cast<uint8_t>(injected_.size()));
        }
        break;
      }
      case 2:
      case 3: {  // the program takes bytes
        for (int i = 0; i <= arg % 12; ++i) TakeOne();
        break;
      }
      case 4: {  // the program sends
        Text bytes;
        // Up to 59 bytes, or 61 with the line ending, can meet a ring of 1 to 40. The handler may
        // send the first of them before the call returns, so the model must hold them all
        // beforehand.
        for (int i = 0; i < arg % 60; ++i) bytes.push_back(static_cast<char>(nextSend_++));
        for (const char c : bytes) expectedTransmit_.push_back(static_cast<uint8_t>(c));
        if (arg & 0x80) {
          // An empty line is expected to send nothing, not even CR LF; 0xB4 (180 % 60 = 0, top bit
          // set) tries this.
          if (!bytes.empty()) {
            expectedTransmit_.push_back(0x0D);
            expectedTransmit_.push_back(0x0A);
          }
          rig_.driver.UartSendLine(bytes);
        } else {
          rig_.driver.UartSend(bytes);
        }
        break;
      }
      case 5:
        rig_.RunFor(int64_t{arg} * 40);
        break;
      case 6:
        rig_.machine.cpu.DeliveryPoint();
        break;
      case 7: {
        rig_.line.SetModemStatus(
            host::ModemStatus{(arg & 1) != 0, (arg & 2) != 0, (arg & 4) != 0, (arg & 8) != 0});
        const int16_t carrier = rig_.driver.UartCarrier();
        if (carrier != kTrue && carrier != kFalse) Fail("carrier is not a truth value");
        break;
      }
      case 8:
        // The ring is empty from the call's guarded section on; the handler may run at its end.
        if (arg & 1) {
          expectedReceive_.clear();
          rig_.driver.UartClearRx();
        } else {
          expectedTransmit_.clear();
          rig_.driver.UartClearTx();
        }
        break;
      case 9: {
        static constexpr int32_t kRates[] = {115200, 57600, 38400, 9600, 2400, 65535, 1, -5};
        // One argument drives both calls: 0x87 (135) picks rate -5 and framing values 0, 8 and 2.
        const int32_t rate = kRates[arg % 8];
        rig_.driver.UartSetRate(rate);
        rig_.driver.UartSetFraming(static_cast<int16_t>(arg % 5), static_cast<int16_t>(5 + arg % 4),
                                   static_cast<int16_t>(1 + (arg >> 7)));
        break;
      }
      case 10:
        rig_.driver.UartSetDtr(static_cast<int16_t>(arg & 1));
        break;
      default:  // close, and open again
        rig_.tcq.ComClose();
        // Closing must keep the unread bytes countable; only the Open that follows empties the
        // model.
        if (rig_.driver.UartRxCount() != expectedReceive_.size()) Fail("close changed the count");
        Open();
        break;
    }
  }

  void TakeOne() {
    const Text got = rig_.driver.UartGetChar();
    // Taking from an empty ring is a valid event, and the answer must then be an empty text.
    if (expectedReceive_.empty()) {
      if (!got.empty()) Fail("UartGetChar returned a byte from an empty ring");
      return;
    }
    if (got.size() != 1 || static_cast<uint8_t>(got[0]) != expectedReceive_.front()) {
      Fail("UartGetChar returned bytes out of order");
      return;
    }
    expectedReceive_.pop_front();
    ++result_.received;
  }

  // Every port access passes here, before the device sees a write and after it answers a read.
  // A failure seen here ends the run at once: a handler that broke in may never return.
  void Observe(const IoAccess& access) {
    Check(access);
    if (!result_.ok()) throw std::runtime_error(result_.failure);
  }

  void Check(const IoAccess& access) {
    const Cpu& cpu = rig_.machine.cpu;
    const uint16_t base = rig_.base();
    const bool inHandler = cpu.InHardwareInterrupt();
    if (!inHandler) {
      // The mask register is only ever written inside guarded sections.
      if (access.port == pic::kDataPort && access.write && cpu.InterruptsEnabled()) {
        Fail("8259 mask written with interrupts enabled");
      }
      return;
    }
    // The interrupt count tells entries apart: the first port access under a new count closes the
    // books on the previous entry and starts a fresh EOI count.
    if (cpu.hardwareInterruptsTaken() != entry_) {
      CheckLastEntry();
      entry_ = cpu.hardwareInterruptsTaken();
      eois_ = 0;
      HandlerEntered();
    }
    if (access.port == pic::kCommandPort && access.write) ++eois_;
    if (access.port != base + uart::kData) return;
    // With the latch open, the data port reaches the divisor's low byte, so the access would not
    // carry a character.
    if (rig_.uart.lcr() & uart::kLcrDivisorLatch) {
      Fail("the handler ran while the divisor latch was open");
      return;
    }
    const UartRing& receive = rig_.driver.state().handler.receive;
    if (!access.write) {
      if (readFromUart_ >= injected_.size() || access.value != injected_[readFromUart_]) {
        Fail("a byte from the line was lost or reordered below the driver");
        return;
      }
      ++readFromUart_;
      // The handler has read the byte but not yet stored it, so count is still the old one: at 39
      // of 40 the byte must be kept, at 40 it must be dropped.
      if (receive.count < receive.size) {
        expectedReceive_.push_back(access.value);
      } else {
        ++result_.dropped;
      }
    } else {
      if (expectedTransmit_.empty() || expectedTransmit_.front() != access.value) {
        Fail("the handler sent a byte that was not next in the transmit ring");
        return;
      }
      // The byte moves from the queued model to written_, which Settle later compares with what
      // the peer received.
      expectedTransmit_.pop_front();
      written_.push_back(access.value);
    }
  }

  void CheckLastEntry() {
    if (entry_ != 0 && eois_ != 1) Fail("a handler entry did not send exactly one EOI");
  }

  void HandlerEntered() {
    const UartRing& receive = rig_.driver.state().handler.receive;
    // The head must lie count places after the tail: with size 40, tail 38 and count 5 it is (38 +
    // 5) % 40 = 3.
    if (receive.size == 0 || receive.count > receive.size ||
        receive.head != (receive.tail + receive.count) % receive.size) {
      Fail("the handler found the receive ring half-changed");
    }
    if (rig_.machine.cpu.InterruptsEnabled()) Fail("a handler runs with interrupts enabled");
  }

  void CheckRing(const UartRing& ring, const std::deque<uint8_t>& expected, const char* name) {
    if (ring.size == 0) return;
    if (ring.count > ring.size || ring.head >= ring.size || ring.tail >= ring.size ||
        ring.head != (ring.tail + ring.count) % ring.size) {
      Fail(std::string("the ") + name + " ring invariant broke");
      return;
    }
    if (ring.count != expected.size()) {
      std::ostringstream what;
      what << "the " << name << " ring holds " << ring.count << " bytes, expected "
           << expected.size();
      Fail(what.str());
      return;
    }
    // Walks from the tail, the oldest byte, in step with the front of the model; the equal counts
    // checked above keep expected[i] in range.
    for (uint16_t i = 0; i < ring.count; ++i) {
      if (rig_.RingByte(ring, static_cast<uint16_t>((ring.tail + i) % ring.size)) != expected[i]) {
        Fail(std::string("the ") + name + " ring holds the wrong bytes");
        return;
      }
    }
  }

  void CheckRings() {
    if (!rig_.driver.state().program.openFlag) return;
    CheckRing(rig_.driver.state().handler.receive, expectedReceive_, "receive");
    CheckRing(rig_.driver.state().handler.transmit, expectedTransmit_, "transmit");
  }

  void Settle() {
    // For a 40-byte ring this is 44 * 2 * 11,000 = 968,000 microseconds of machine time.
    rig_.RunFor(int64_t{transmitSize_ + 4} * 2 * 11'000);
    CheckRings();
    const std::string sent = rig_.line.SentBytes();
    result_.sent = sent.size();
    // Compared with what the handler wrote, not with what the program queued, since cleared or
    // reopened rings discard bytes that never reach the UART.
    if (sent.size() != written_.size() ||
        !std::equal(sent.begin(), sent.end(), written_.begin(),
                    [](char a, uint8_t b) { return static_cast<uint8_t>(a) == b; })) {
      Fail("the peer did not get what the handler sent");
    }
  }

  ByteSource source_;
  SerialRig rig_;
  uint16_t receiveSize_ = 0;
  uint16_t transmitSize_ = 0;
  SerialRunResult result_;
  std::deque<uint8_t> injected_;
  // Index into injected_ of the next byte the handler should read; injected_ is never trimmed.
  size_t readFromUart_ = 0;
  std::deque<uint8_t> expectedReceive_;
  std::deque<uint8_t> expectedTransmit_;
  std::deque<uint8_t> written_;
  uint8_t nextSend_ = 0;
  int step_ = -1;
  uint64_t entry_ = 0;
  int eois_ = 0;
};

}  // namespace

SerialRunResult RunSerialEvents(const uint8_t* data, size_t size) {
  EventRun run(data, size);
  return run.Run();
}

}  // namespace varlisk::testing
