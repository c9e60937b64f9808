#include "tools/jmodem/port_device.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "platform/host/serial/device_holder.h"
#include "tools/jmodem/request.h"
#include "tools/jmodem/visible_text.h"

namespace varlisk::jmodem {

OpenedPort OpenPortDevice(int port) {
  OpenedPort opened;
  const std::string device = DeviceOfPort(port);
  const std::string number = std::to_string(port);
  const std::string shown = "\"" + Visible(device) + "\"";
  if (device == "none") {
    opened.error = "port " + number + " has no device (VARLISK_COM" + number + "=none)";
    return opened;
  }
  struct stat found {};
  if (stat(device.c_str(), &found) != 0) {
    opened.error = errno == ENOENT ? "no device " + shown + " for port " + number
                                   : "cannot use " + shown + " for port " + number + ": " +
                                         std::strerror(errno);
    return opened;
  }
  const host::DeviceHolder holder = host::ForeignHolder(device);
  if (holder.pid != 0) {
    opened.error = "port " + number + " (" + shown + ") is in use by " + Visible(holder.program) +
                   " (pid " + std::to_string(holder.pid) +
                   "); nothing was transferred. End that program, then try again";
    return opened;
  }
  opened.fd = open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (opened.fd < 0) {
    opened.error = "cannot open " + shown + " for port " + number + ": " + std::strerror(errno);
  }
  return opened;
}

}  // namespace varlisk::jmodem
