/*
 * Looks the port's variable up in the environment on each call and falls back to a ttyS path built
 * from the port number.
 */
#include "platform/host/serial/port_devices.h"

#include <cstdlib>

namespace varlisk::host {

std::string PortDeviceVariable(int port) {
  return "VARLISK_COM" + std::to_string(port);
}

PortDevice DeviceOfPort(int port) {
  const char* named = std::getenv(PortDeviceVariable(port).c_str());
  if (named != nullptr && *named != '\0') {
    const std::string path = named;
    return PortDevice{path == kNoPortDevice ? std::string() : path, false};
  }
  // Port 1 gives /dev/ttyS0.
  return PortDevice{"/dev/ttyS" + std::to_string(port - 1), true};
}

}  // namespace varlisk::host
