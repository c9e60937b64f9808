#include "platform/host/process/process_descriptors.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

namespace varlisk::host {

bool FillClosedStandardDescriptors() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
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
