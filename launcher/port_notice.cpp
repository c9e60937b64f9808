/*
 * Turns the state of the serial ports into notes for after the exit; an empty string means there
 * is nothing to say. PortOpenProblem gives the bare cause, and PortNoteAfterExit adds the outcome
 * and a remedy to it. The other two functions look at the port independently.
 */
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
  // The default name stands in when the port has no device text, so that the note still names
  // something.
  const std::string& device =
      ports.device(port).empty() ? SerialPorts::DeviceForPort(port) : ports.device(port);
  return name + " is " + device + ": " + problem;
}

std::string PortNoteAfterExit(SerialPorts& ports, int port) {
  const std::string problem = PortOpenProblem(ports, port);
  if (problem.empty()) return {};
  const std::string name = "COM" + std::to_string(port);
  const std::string note = "varlisk: " + problem + "; " + name + " was not opened";
  // A missing line also counts as a problem above, so it must be sorted out before
  // OpenHeldElsewhere is called through the pointer.
  const host::SerialLine* line = ports.line(port);
  // "none" was asked for: nothing to mend.
  if (line == nullptr) return note;
  // The device of the call is the right one; its holder is what stands in the way.
  if (line->OpenHeldElsewhere()) {
    return note +
           ": end that program, or start Varlisk from it (varlisk-picocom, varlisk-minicom; see "
           "varlisk(1))";
  }
  return note + ": set VARLISK_COM" + std::to_string(port) + " to the device of the call";
}

std::string PortSettingsNote(SerialPorts& ports, int port) {
  const host::SerialLine* line = ports.line(port);
  // A port without a line has no settings to report; PortNoteAfterExit is the one that mentions
  // it.
  if (line == nullptr) return {};
  const std::string problem = line->SettingsProblem();
  if (problem.empty()) return {};
  const std::string& device =
      ports.device(port).empty() ? SerialPorts::DeviceForPort(port) : ports.device(port);
  return "varlisk: COM" + std::to_string(port) + " is " + device + ": " + problem;
}

std::string DefaultDeviceNote(const SerialPorts& ports, int port) {
  if (!ports.deviceByDefault(port)) return {};
  const std::string number = std::to_string(port);
  return "varlisk: COM" + number + " was " + ports.device(port) +
         ", the default while VARLISK_COM" + number + " is not set";
}

}  // namespace varlisk
