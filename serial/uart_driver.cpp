#include "serial/uart_driver.h"

#include "platform/devices/pic8259.h"
#include "platform/devices/uart8250_registers.h"
#include "serial/uart_port_table.h"

namespace varlisk {

using namespace uart;

namespace {
// MCR while open: DTR, RTS, and OUT2 so that the UART reaches its IRQ line.
constexpr uint8_t kMcrOpen = kMcrDtr | kMcrRts | kMcrOut2;
// A 16550's receive FIFO holds no more than this.
constexpr int kFifoReads = kFifoDepth;
}  // namespace

UartDriver::UartDriver(Machine& machine) : machine_(machine) {
  handlerAddress_ = machine_.handlers.Register([this](Registers&) { UartInterrupt(); });
}

UartDriver::~UartDriver() {
  machine_.handlers.Unregister(handlerAddress_);
}

void UartDriver::UartOpen(int16_t port, uint16_t receiveSize, uint16_t transmitSize,
                          StatusCode& status) {
  UartProgramFields& program = state_.program;
  UartHandlerFields& handler = state_.handler;
  IoBus& io = machine_.io;

  if (program.openFlag) {
    status = kUartAlreadyOpen;
    return;
  }
  const uint16_t index = static_cast<uint16_t>(port - 1);
  if (index > 3) {
    status = kUartNoSuchPort;
    return;
  }
  const UartPortRow& row = UartPortTable[index];
  handler.portBase = row.base;
  program.vectorNumber = row.vector;
  program.maskBit = static_cast<uint8_t>(1u << row.irq);
  const uint16_t base = handler.portBase;

  program.savedIer = io.In8(base + kInterruptEnable);
  // Presence test: a UART keeps the 0 written to IER (the bus read in between stands for the
  // pause of one instruction); an empty address reads back 0xFF.
  io.Out8(base + kInterruptEnable, 0);
  if (io.In8(base + kInterruptEnable) != 0) {
    status = kUartNoSuchPort;
    return;
  }
  if (receiveSize == 0 || transmitSize == 0) {
    status = kUartNoMemory;
    return;
  }

  handler.receive.size = receiveSize;
  const DosResult<uint16_t> receiveBlock =
      machine_.dosMemory.Allocate(BufferParagraphs(receiveSize));
  if (!receiveBlock.ok()) {
    status = kUartNoMemory;
    return;
  }
  handler.receive.buffer = receiveBlock.value;
  handler.transmit.size = transmitSize;
  const DosResult<uint16_t> transmitBlock =
      machine_.dosMemory.Allocate(BufferParagraphs(transmitSize));
  if (!transmitBlock.ok()) {
    machine_.dosMemory.Free(handler.receive.buffer);
    status = kUartNoMemory;
    return;
  }
  handler.transmit.buffer = transmitBlock.value;

  program.savedVector = machine_.DosGetVector(program.vectorNumber);
  machine_.DosSetVector(program.vectorNumber, handlerAddress_);

  machine_.cpu.Cli();
  program.savedInterruptMask = io.In8(pic::kDataPort);
  io.Out8(pic::kDataPort, program.savedInterruptMask | program.maskBit);
  program.savedMcr = io.In8(base + kModemControl);
  io.Out8(base + kModemControl, kMcrOpen);
  io.Out8(base + kInterruptEnable, kIerReceivedData);
  handler.transmit.head = handler.transmit.tail = handler.transmit.count = 0;
  handler.receive.head = handler.receive.tail = handler.receive.count = 0;
  const uint8_t mask = io.In8(pic::kDataPort);
  io.Out8(pic::kDataPort, static_cast<uint8_t>(mask & ~program.maskBit));
  machine_.cpu.Sti();

  program.openFlag = 1;
  status = kUartOpened;
}

void UartDriver::UartClose() {
  UartProgramFields& program = state_.program;
  IoBus& io = machine_.io;
  if (!program.openFlag) return;
  program.openFlag = 0;
  const uint16_t base = state_.handler.portBase;

  // The modem lines go back to what open found, except that a DTR that is on stays on: the
  // call is not dropped behind the program that runs next.
  const uint8_t dtrNow = io.In8(base + kModemControl) & kMcrDtr;
  io.Out8(base + kModemControl, program.savedMcr | dtrNow);
  io.Out8(base + kInterruptEnable, program.savedIer);

  machine_.cpu.Cli();
  const uint8_t mask = io.In8(pic::kDataPort);
  io.Out8(pic::kDataPort, static_cast<uint8_t>((mask & ~program.maskBit) |
                                               (program.savedInterruptMask & program.maskBit)));
  machine_.DosSetVector(program.vectorNumber, program.savedVector);
  machine_.cpu.Sti();
}

void UartDriver::UartInterrupt() {
  IoBus& io = machine_.io;
  const uint16_t base = state_.handler.portBase;
  for (;;) {
    const uint8_t id = io.In8(base + kInterruptId);
    if (id & kIirNonePending) break;
    switch ((id >> 1) & 3) {
      case 1:
        ServeTransmitterEmpty();
        break;
      case 2:
        ServeReceivedData((id & kIirFifosEnabled) != 0);
        break;
      case 3:
        io.In8(base + kLineStatus);
        break;  // line errors are acknowledged, not kept
      default:
        io.In8(base + kModemStatus);
        break;  // modem changes likewise
    }
  }
  io.Out8(pic::kCommandPort, pic::kNonSpecificEoi);
}

void UartDriver::ServeTransmitterEmpty() {
  IoBus& io = machine_.io;
  UartRing& ring = state_.handler.transmit;
  const uint16_t base = state_.handler.portBase;
  if (ring.count == 0) {
    // Nothing queued: the transmit interrupt stays off until UartPutBytes queues again.
    const uint8_t ier = io.In8(base + kInterruptEnable);
    io.Out8(base + kInterruptEnable, static_cast<uint8_t>(ier & ~kIerTransmitterEmpty));
    return;
  }
  if (!(io.In8(base + kLineStatus) & kLsrHoldingEmpty)) return;
  io.Out8(base + kData, machine_.memory.Read8(RingAddress(ring, ring.tail)));
  --ring.count;
  ring.tail = Advance(ring.tail, ring.size);
}

void UartDriver::ServeReceivedData(bool fromFifo) {
  IoBus& io = machine_.io;
  const uint16_t base = state_.handler.portBase;
  // Reading RBR clears the cause whether or not the ring has room.
  StoreReceived(io.In8(base + kData));
  if (!fromFifo) return;
  for (int reads = 1; reads < kFifoReads && (io.In8(base + kLineStatus) & kLsrDataReady); ++reads) {
    StoreReceived(io.In8(base + kData));
  }
}

void UartDriver::StoreReceived(uint8_t value) {
  UartRing& ring = state_.handler.receive;
  if (ring.count >= ring.size) return;  // full: the byte is dropped, and nothing records it
  machine_.memory.Write8(RingAddress(ring, ring.head), value);
  ++ring.count;
  ring.head = Advance(ring.head, ring.size);
}

}  // namespace varlisk
