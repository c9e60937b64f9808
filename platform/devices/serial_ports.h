#pragma once
// The PC's serial hardware as the launcher's machine has it: the master 8259 and a UART at each
// of the four port addresses, each on the host device that VARLISK_COMn names (n = 1 to 4;
// default /dev/ttyS0 to /dev/ttyS3, as Linux numbers the PC's ports; "none" puts no UART
// there). A device is opened only on the first access to its UART's registers.
//
// The names are also left in the environment (the defaults filled in), so that a child program
// run on the port finds the host device of port n under VARLISK_COMn.

#include <array>
#include <memory>
#include <optional>
#include <string>

#include "platform/devices/pic8259.h"
#include "platform/devices/uart8250.h"
#include "platform/host/interfaces/serial_line.h"

namespace varlisk {

class PcHardware;

struct SerialPortAddress {
  uint16_t base;
  uint8_t irq;
};
inline constexpr std::array<SerialPortAddress, 4> kSerialPortAddresses{
    {{0x3F8, 4}, {0x2F8, 3}, {0x3E8, 4}, {0x2E8, 3}}};

class SerialPorts {
 public:
  static constexpr const char* kNone = "none";

  // Reads VARLISK_COM1 to VARLISK_COM4.
  explicit SerialPorts(PcHardware& machine);
  // Device paths given directly (tests); "none" or an empty string leaves the address empty.
  SerialPorts(PcHardware& machine, const std::array<std::string, 4>& devices,
              const UartOptions& options = {});
  // Lines given directly (a scripted peer in tests); a null line leaves the address empty.
  SerialPorts(PcHardware& machine, std::array<std::unique_ptr<host::SerialLine>, 4> lines,
              const UartOptions& options = {});
  ~SerialPorts();
  SerialPorts(const SerialPorts&) = delete;
  SerialPorts& operator=(const SerialPorts&) = delete;

  Pic8259& pic() { return pic_; }
  // Port 1 to 4; null where no UART is wired.
  Uart8250* uart(int port);
  host::SerialLine* line(int port);
  // The host device port 1 to 4 was wired to by name; empty for a line given directly.
  const std::string& device(int port) const;

  // Whether port 1 to 4 was given its default device, VARLISK_COMn being unset.
  bool deviceByDefault(int port) const;

  // The device that VARLISK_COMn names, or its default; "none" when the variable says so.
  static std::string DeviceForPort(int port);

 private:
  void Wire(const std::array<std::string, 4>& devices, const UartOptions& options);
  void WireLines(const UartOptions& options);

  PcHardware& machine_;
  Pic8259 pic_;
  std::array<std::unique_ptr<host::SerialLine>, 4> lines_;
  std::array<std::string, 4> devices_;
  std::array<bool, 4> byDefault_{};
  std::array<std::unique_ptr<Uart8250>, 4> uarts_;
};

}  // namespace varlisk
