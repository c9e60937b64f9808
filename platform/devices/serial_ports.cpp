/*
 * Wires up to four serial ports to one shared interrupt controller. The constructors differ only
 * in where the host lines come from; each ends in WireLines, which builds a UART for every slot
 * that holds a line. Lines must exist before their UARTs, which keep references to them.
 */
#include "platform/devices/serial_ports.h"

#include <cstdlib>

#include "platform/core/pc_hardware.h"
#include "platform/host/serial/port_devices.h"
#include "platform/host/serial/tty_serial_line.h"

namespace varlisk {

std::string SerialPorts::DeviceForPort(int port) {
  const host::PortDevice device = host::DeviceOfPort(port);
  return device.path.empty() ? kNone : device.path;
}

SerialPorts::SerialPorts(PcHardware& machine) : machine_(machine), pic_(machine) {
  std::array<std::string, 4> devices;
  for (int port = 1; port <= 4; ++port) {
    const host::PortDevice device = host::DeviceOfPort(port);
    devices[port - 1] = device.path.empty() ? kNone : device.path;
    byDefault_[port - 1] = device.byDefault;
    // The final 0 keeps a variable that is already set, even to an empty string.
    setenv(host::PortDeviceVariable(port).c_str(), devices[port - 1].c_str(), 0);
  }
  Wire(devices, {});
}

// Only the constructor that looks devices up fills byDefault_; after the other two this is false
// for every port.
bool SerialPorts::deviceByDefault(int port) const {
  return port >= 1 && port <= 4 && byDefault_[port - 1];
}

SerialPorts::SerialPorts(PcHardware& machine, const std::array<std::string, 4>& devices,
                         const UartOptions& options)
    : machine_(machine), pic_(machine) {
  Wire(devices, options);
}

SerialPorts::SerialPorts(PcHardware& machine,
                         std::array<std::unique_ptr<host::SerialLine>, 4> lines,
                         const UartOptions& options)
    : machine_(machine), pic_(machine), lines_(std::move(lines)) {
  WireLines(options);
}

// A UART whose pin is still high lowers it through pic_ as it is destroyed.
SerialPorts::~SerialPorts() {
  // The UARTs let go of their lines and IRQs before the lines and the controller go.
  for (auto& uart : uarts_) uart.reset();
  for (auto& line : lines_) line.reset();
}

void SerialPorts::Wire(const std::array<std::string, 4>& devices, const UartOptions& options) {
  devices_ = devices;
  for (size_t i = 0; i < devices.size(); ++i) {
    // The slot's line stays null, so WireLines skips it, though device() still returns the given
    // name.
    if (devices[i].empty() || devices[i] == kNone) continue;
    lines_[i] = std::make_unique<host::TtySerialLine>(devices[i], machine_.clock());
  }
  WireLines(options);
}

void SerialPorts::WireLines(const UartOptions& options) {
  for (size_t i = 0; i < lines_.size(); ++i) {
    if (!lines_[i]) continue;
    // Slot 2, for example, is port 3: base 0x3E8, IRQ 4. The UART refers to the line object
    // itself, so lines_[i] must not be replaced while it lives.
    uarts_[i] = std::make_unique<Uart8250>(machine_, kSerialPortAddresses[i].base, *lines_[i],
                                           pic_.Line(kSerialPortAddresses[i].irq), options);
  }
}

Uart8250* SerialPorts::uart(int port) {
  if (port < 1 || port > 4) return nullptr;
  return uarts_[port - 1].get();
}

const std::string& SerialPorts::device(int port) const {
  // Static, so the reference returned for a port outside 1 to 4 stays valid.
  static const std::string kNoName;
  if (port < 1 || port > 4) return kNoName;
  return devices_[port - 1];
}

host::SerialLine* SerialPorts::line(int port) {
  if (port < 1 || port > 4) return nullptr;
  return lines_[port - 1].get();
}

}  // namespace varlisk
