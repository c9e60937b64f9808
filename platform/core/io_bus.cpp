/*
 * Passes each port byte to the device mapped there and reaches the processor's delivery point only
 * after the whole access, so a word's two halves are both moved before waiting interrupts are
 * taken.
 */
#include "platform/core/io_bus.h"

namespace varlisk {

void IoBus::Map(uint16_t first, uint16_t count, IoDevice* device) {
  // Counted in 32 bits, so a range that runs past port 0xFFFF stops there instead of wrapping to
  // port 0.
  for (uint32_t port = first; port < uint32_t{first} + count && port < 0x10000; ++port) {
    std::unique_ptr<Run>& run = runs_[port / kRunPorts];
    if (run == nullptr) {
      if (device == nullptr) continue;
      run = std::make_unique<Run>();
    }
    (*run)[port % kRunPorts] = device;
  }
}

void IoBus::Unmap(uint16_t first, uint16_t count) {
  Map(first, count, nullptr);
}

uint8_t IoBus::RawIn(uint16_t port) {
  IoDevice* device = DeviceAt(port);
  const uint8_t value = device ? device->In(port) : kOpenBus;
  if (observer_) observer_(IoAccess{port, value, false});
  return value;
}

void IoBus::RawOut(uint16_t port, uint8_t value) {
  if (observer_) observer_(IoAccess{port, value, true});
  if (IoDevice* device = DeviceAt(port)) device->Out(port, value);
}

uint8_t IoBus::In8(uint16_t port) {
  // Read before the delivery point, so a handler that reads the same port there cannot change what
  // this access returns.
  const uint8_t value = RawIn(port);
  cpu_.DeliveryPoint();
  return value;
}

void IoBus::Out8(uint16_t port, uint8_t value) {
  RawOut(port, value);
  cpu_.DeliveryPoint();
}

uint16_t IoBus::In16(uint16_t port) {
  const uint8_t low = RawIn(port);
  const uint8_t high = RawIn(static_cast<uint16_t>(port + 1));
  cpu_.DeliveryPoint();
  return static_cast<uint16_t>(low | (high << 8));
}

void IoBus::Out16(uint16_t port, uint16_t value) {
  RawOut(port, static_cast<uint8_t>(value));
  RawOut(static_cast<uint16_t>(port + 1), static_cast<uint8_t>(value >> 8));
  cpu_.DeliveryPoint();
}

}  // namespace varlisk
