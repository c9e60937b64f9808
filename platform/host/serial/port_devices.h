#pragma once
// Which host device is PC port n, the one rule the launcher, the command interpreter and the
// transfer adapter share: the device VARLISK_COMn names, or /dev/ttyS<n-1> as Linux numbers the
// PC's ports; "none" puts no port there.

#include <string>

namespace varlisk::host {

inline constexpr const char* kNoPortDevice = "none";

struct PortDevice {
  std::string path;        // empty when there is no device
  bool byDefault = false;  // VARLISK_COMn unset (or empty): the PC's numbering chose it
};

// "VARLISK_COM1" for port 1.
std::string PortDeviceVariable(int port);
// From the environment, as it is now.
PortDevice DeviceOfPort(int port);

}  // namespace varlisk::host
