#pragma once
// Why the configured port's host device could not be opened, in words the user can act on, for
// the terminal once the program has ended. The screen says nothing of it: the launcher goes on as
// if the port were there, and its status line shows what was configured.

#include <string>

#include "platform/devices/serial_ports.h"

namespace varlisk {

// "COM1 is /dev/ttyUSB0: No such file or directory"; empty when the port opened (or was never
// tried).
std::string PortOpenProblem(SerialPorts& ports, int port);

// The problem, what became of the port, and the remedy that fits the cause: a device held by
// another program is freed there, any other is named in VARLISK_COMn. Empty when it opened.
std::string PortNoteAfterExit(SerialPorts& ports, int port);

// A setting the open port's device did not take: "varlisk: COM1 is /dev/ttyS0: the device runs
// at 9600 bps, not the 10000 bps the program set"; empty when every one took.
std::string PortSettingsNote(SerialPorts& ports, int port);

// Which device the port was when VARLISK_COMn did not name one: "varlisk: COM1 was /dev/ttyS0,
// the default while VARLISK_COM1 is not set"; empty when the variable named it.
std::string DefaultDeviceNote(const SerialPorts& ports, int port);

}  // namespace varlisk
