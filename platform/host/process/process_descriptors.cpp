#include "platform/host/process/process_descriptors.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace varlisk::host {

bool FillClosedStandardDescriptors() {
  // One look at all three: a closed one comes back as not valid (asked one by one where the look
  // itself fails).
  pollfd standard[3] = {{STDIN_FILENO, 0, 0}, {STDOUT_FILENO, 0, 0}, {STDERR_FILENO, 0, 0}};
  const bool looked = poll(standard, 3, 0) >= 0;
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    const bool closed = looked ? (standard[fd].revents & POLLNVAL) != 0
                               : fcntl(fd, F_GETFD) == -1 && errno == EBADF;
    if (!closed) continue;
    // Input at its end at once; output goes nowhere.
    const int opened = open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (opened < 0) return false;
    // The lower ones are open by now, so the lowest free number is this one.
    if (opened != fd) {
      const bool moved = dup2(opened, fd) == fd;
      close(opened);
      if (!moved) return false;
    }
  }
  return true;
}

}  // namespace varlisk::host
