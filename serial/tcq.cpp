#include "serial/tcq.h"

#include "platform/dos/program_heap.h"

namespace varlisk {

void Tcq::ComOpen(int16_t& port, int16_t& receiveSize, int16_t& transmitSize, StatusCode& status) {
  const uint16_t receive = static_cast<uint16_t>(receiveSize);
  const uint16_t transmit = static_cast<uint16_t>(transmitSize);
  // The rings come from DOS, so that much of the heap goes back first; the heap's answer does
  // not matter, and this is not undone when the open fails.
  machine_.ResizeHeap(-(int32_t{receive} + int32_t{transmit} + kBlockOverhead));
  driver_.UartOpen(port, receive, transmit, status);
}

void Tcq::ComClose() {
  driver_.UartClose();
  machine_.ResizeHeap(ProgramHeap::kAll);
}

int16_t Tcq::ParityCode(const Text& parity) {
  if (parity.empty()) return 0;
  uint8_t letter = static_cast<uint8_t>(parity[0]);
  if (letter >= 'a' && letter <= 'z') letter = static_cast<uint8_t>(letter - 'a' + 'A');
  switch (letter) {
    case 'S':
      return 4;
    case 'M':
      return 3;
    case 'E':
      return 2;
    case 'O':
      return 1;
    default:
      return 0;
  }
}

void Tcq::ComSetFraming(Text& parity, int16_t& dataBits, int16_t& stopBits) {
  driver_.UartSetFraming(ParityCode(parity), dataBits, stopBits);
}

}  // namespace varlisk
