#pragma once
// The serial port driver: one PC serial port (1 to 4) on its 8250-family UART and the master
// 8259, with an interrupt handler that moves received bytes into a receive ring and queued
// bytes from a transmit ring into the UART. Only one port is open at a time.
//
// Choices of this driver beyond the 8250's rules:
// - Sizes of 0: UartOpen refuses a ring of 0 bytes with status 3, after the presence test
//   and before anything is allocated (a transmit ring of 0 would leave UartPutBytes waiting
//   for ever, a receive ring of 0 would drop every byte).
// - A 16550 whose FIFOs an earlier program left on reports IIR bits 6-7 set. The cause is
//   still read from bits 1-2, so the character time-out (0x0C) counts as received data; with
//   the FIFO bits set the handler then reads RBR until LSR shows no more data (at most a
//   FIFO's 16 bytes), which clears both the trigger-level and the time-out cause before IIR is
//   read again. The other causes are cleared as on the 8250.

#include <cstdint>

#include "platform/core/types.h"
#include "platform/dos/machine.h"
#include "serial/uart_state.h"

namespace varlisk {

// UartOpen's status codes; no others occur.
inline constexpr StatusCode kUartOpened = 0;
inline constexpr StatusCode kUartAlreadyOpen = 1;
inline constexpr StatusCode kUartNoSuchPort = 2;  // not 1 to 4, or no UART answers there
inline constexpr StatusCode kUartNoMemory = 3;    // DOS refused a ring's block

class UartDriver {
 public:
  explicit UartDriver(Machine& machine);
  ~UartDriver();
  UartDriver(const UartDriver&) = delete;
  UartDriver& operator=(const UartDriver&) = delete;

  // Opening and closing (the handler is installed from a successful open until close).
  void UartOpen(int16_t port, uint16_t receiveSize, uint16_t transmitSize, StatusCode& status);
  void UartClose();

  // Line control; each does nothing while no port is open.
  void UartSetRate(const int32_t& rate);
  void UartSetFraming(int16_t parity, int16_t dataBits, int16_t stopBits);
  void UartSetDtr(int16_t on);
  int16_t UartCarrier();

  // Data.
  Text UartGetChar();
  uint16_t UartRxCount() const { return state_.handler.receive.count; }
  uint16_t UartTxCount() const { return state_.handler.transmit.count; }
  void UartClearRx();
  void UartClearTx();
  void UartSend(const Text& s);
  void UartSendLine(const Text& s);

  const UartState& state() const { return state_; }
  // Where the handler lives, for the vector.
  FarPtr handlerAddress() const { return handlerAddress_; }

 private:
  void UartInterrupt();
  void ServeTransmitterEmpty();
  void ServeReceivedData(bool fromFifo);
  void StoreReceived(uint8_t value);
  void UartPutBytes(const uint8_t* bytes, uint16_t n);

  uint32_t RingAddress(const UartRing& ring, uint16_t index) const {
    return uint32_t{ring.buffer} * 16 + index;
  }
  static uint16_t Advance(uint16_t index, uint16_t size) {
    ++index;
    return index == size ? 0 : index;
  }
  bool IsOpen() const { return state_.program.openFlag != 0; }

  Machine& machine_;
  UartState state_;
  FarPtr handlerAddress_;
};

}  // namespace varlisk
