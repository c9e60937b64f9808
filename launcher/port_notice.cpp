#include "launcher/port_notice.h"

namespace varlisk {

std::string PortOpenProblem(SerialPorts& ports, int port) {
  const std::string name = "COM" + std::to_string(port);
  const host::SerialLine* line = ports.line(port);
  if (line == nullptr) {
    // No UART at that address: VARLISK_COMn says "none" (or names nothing).
    return name + " is none: VARLISK_COM" + std::to_string(port) + " puts no port there";
  }
  const std::string problem = line->OpenProblem();
  if (problem.empty()) return {};
  const std::string& device =
      ports.device(port).empty() ? SerialPorts::DeviceForPort(port) : ports.device(port);
  return name + " is " + device + ": " + problem;
}

std::string DefaultDeviceNote(const SerialPorts& ports, int port) {
  if (!ports.deviceByDefault(port)) return {};
  const std::string number = std::to_string(port);
  return "varlisk: COM" + number + " was " + ports.device(port) +
         ", the default while VARLISK_COM" + number + " is not set";
}

std::string NoticeRow(const std::string& notice, size_t columns) {
  if (notice.size() <= columns) return notice;
  constexpr const char* kCut = "...";
  return notice.substr(0, columns - 3) + kCut;
}

}  // namespace varlisk
