#pragma once
// TCQ: the driver in the launcher's calling convention (every argument by reference, parity as
// a letter), and the moving of memory between the program's heap and DOS around open and close.
//
// Sizes are taken as unsigned 16-bit values when ComOpen works out how much of the heap to
// hand back, so that sizes above 32767 (which UartOpen accepts) release the right amount
// instead of a negative one.

#include <cstdint>

#include "platform/core/types.h"
#include "platform/dos/machine.h"
#include "serial/uart_driver.h"

namespace varlisk {

class Tcq {
 public:
  // Per ring: up to 16 bytes of rounding to whole paragraphs and DOS's 16-byte block header.
  static constexpr int32_t kBlockOverhead = 64;

  Tcq(Machine& machine, UartDriver& driver) : machine_(machine), driver_(driver) {}

  void ComOpen(int16_t& port, int16_t& receiveSize, int16_t& transmitSize, StatusCode& status);
  void ComClose();
  void ComSetFraming(Text& parity, int16_t& dataBits, int16_t& stopBits);

  // The parity code for a parity text: first letter S, M, E, O in either case; else none.
  static int16_t ParityCode(const Text& parity);

 private:
  Machine& machine_;
  UartDriver& driver_;
};

}  // namespace varlisk
