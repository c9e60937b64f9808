/*
 * Turns a PC port number into an open descriptor in three steps, each of which can end the
 * attempt: look up the device path, open it under the launcher's checks, claim it against other
 * programs. The fd stays -1 until all three have passed, so Receive tests it and shows the error
 * if negative. On success the descriptor is the caller's to close.
 */
#include "tools/jmodem/port_device.h"

#include <errno.h>
#include <unistd.h>

#include "platform/host/serial/device_holder.h"
#include "platform/host/serial/line_claim.h"
#include "platform/host/serial/line_device.h"
#include "platform/host/serial/port_devices.h"
#include "tools/jmodem/visible_text.h"

namespace varlisk::jmodem {

OpenedPort OpenPortDevice(int port) {
  OpenedPort opened;
  const host::PortDevice device = host::DeviceOfPort(port);
  const std::string number = std::to_string(port);
  const std::string variable = host::PortDeviceVariable(port);
  if (device.path.empty()) {
    opened.error = "port " + number + " has no device (" + variable + "=none)";
    return opened;
  }
  // For messages only: opening and claiming use the path as it was configured.
  const std::string shown = "\"" + Visible(device.path) + "\"";
  // The launcher's rule and words: what it would not use as a line is never opened here either.
  host::LineDevice line = host::OpenLineDevice(device.path);
  switch (line.refusal) {
    case host::LineRefusal::kNone:
      break;
    case host::LineRefusal::kCannotOpen:
      // ENOENT alone reads as a missing device; another failure, such as EACCES, carries the
      // reason in line.problem.
      opened.error = line.error == ENOENT
                         ? "no device " + shown + " for port " + number
                         : "cannot use " + shown + " for port " + number + ": " + line.problem;
      return opened;
    case host::LineRefusal::kNotATerminal:
    case host::LineRefusal::kOwnTerminal:
    case host::LineRefusal::kConsole:
      opened.error = "cannot use " + shown + " for port " + number + ": " + line.problem +
                     "; nothing was transferred. Set " + variable + " to the device of the call";
      return opened;
  }
  // Held while the transfer runs: our own lock, or the launcher's, which we share.
  host::LineClaim claim;
  if (!claim.Take(line.fd, device.path, false)) {
    const host::DeviceHolder& holder = claim.holder();
    // An unseen holder has no program or pid to show.
    const std::string who =
        holder.pid == host::kUnseenHolder
            ? "another program"
            : Visible(holder.program) + " (pid " + std::to_string(holder.pid) + ")";
    opened.error = "port " + number + " (" + shown + ") is in use by " + who +
                   "; nothing was transferred. End that program, then try again";
    // The device was already open when the claim failed, and the caller gets only -1, so it must
    // be closed here.
    close(line.fd);
    return opened;
  }
  opened.fd = line.fd;
  return opened;
}

}  // namespace varlisk::jmodem
