#include "tools/jmodem/far_end_cancel.h"

#include <termios.h>
#include <unistd.h>

#include "platform/host/terminal/terminal_io.h"
#include "tools/jmodem/port_device.h"

namespace varlisk::jmodem {

void SendCancel(int deviceFd) {
  host::WriteAll(deviceFd, kZmodemCancel);
  // Out on the line before the device is closed.
  tcdrain(deviceFd);
}

void TellTheFarEndToCancel(int port) {
  const OpenedPort opened = OpenPortDevice(port);
  if (opened.fd < 0) return;
  SendCancel(opened.fd);
  close(opened.fd);
}

}  // namespace varlisk::jmodem
