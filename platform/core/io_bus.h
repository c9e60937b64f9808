#pragma once
// The PC's I/O port space. Devices claim port ranges; an address that no device claims reads
// 0xFF, as an open bus does. An access made with interrupts enabled is a delivery point.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/core/cpu.h"

namespace varlisk {

class IoDevice {
 public:
  virtual ~IoDevice() = default;
  virtual uint8_t In(uint16_t port) = 0;
  virtual void Out(uint16_t port, uint8_t value) = 0;
};

struct IoAccess {
  uint16_t port = 0;
  uint8_t value = 0;
  bool write = false;
};

class IoBus {
 public:
  static constexpr uint8_t kOpenBus = 0xFF;

  explicit IoBus(Cpu& cpu) : cpu_(cpu) {}

  void Map(uint16_t first, uint16_t count, IoDevice* device);
  void Unmap(uint16_t first, uint16_t count);

  uint8_t In8(uint16_t port);
  void Out8(uint16_t port, uint8_t value);
  // Word accesses are two byte accesses: the low byte at port, the high byte at port + 1.
  uint16_t In16(uint16_t port);
  void Out16(uint16_t port, uint16_t value);

  // Sees every byte access, for tests that record what the program wrote to a device.
  void SetObserver(std::function<void(const IoAccess&)> observer) {
    observer_ = std::move(observer);
  }

 private:
  // The port space in runs of 256 ports, each made when a device first claims a port in it: a
  // machine claims a few dozen ports, and is built for every test and every fuzz input.
  static constexpr unsigned kRunPorts = 256;
  using Run = std::array<IoDevice*, kRunPorts>;

  IoDevice* DeviceAt(uint16_t port) const {
    const Run* run = runs_[port / kRunPorts].get();
    return run == nullptr ? nullptr : (*run)[port % kRunPorts];
  }
  uint8_t RawIn(uint16_t port);
  void RawOut(uint16_t port, uint8_t value);

  Cpu& cpu_;
  std::array<std::unique_ptr<Run>, 0x10000 / kRunPorts> runs_{};
  std::function<void(const IoAccess&)> observer_;
};

}  // namespace varlisk
