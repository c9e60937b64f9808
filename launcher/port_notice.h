#pragma once
// Why the configured port's host device could not be opened, in words the user can act on:
// shown on the main screen (the launcher itself goes on as if the port were there) and again on
// the terminal once the program has ended.

#include <string>

#include "platform/devices/serial_ports.h"

namespace varlisk {

// "COM1 is /dev/ttyUSB0: No such file or directory"; empty when the port opened (or was never
// tried).
std::string PortOpenProblem(SerialPorts& ports, int port);

// Which device the port was when VARLISK_COMn did not name one: "varlisk: COM1 was /dev/ttyS0,
// the default while VARLISK_COM1 is not set"; empty when the variable named it.
std::string DefaultDeviceNote(const SerialPorts& ports, int port);

// The notice cut to one row of the screen.
std::string NoticeRow(const std::string& notice, size_t columns);

}  // namespace varlisk
