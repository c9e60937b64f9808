/*
 * Calls write() until the descriptor has taken all count bytes; a zero count succeeds without a
 * call, and false can follow a partial write.
 */
#include "platform/host/terminal/terminal_io.h"

#include <errno.h>
#include <unistd.h>

namespace varlisk::host {

bool WriteAll(int fd, const char* bytes, size_t count) {
  while (count > 0) {
    const ssize_t written = write(fd, bytes, count);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes += written;
    count -= static_cast<size_t>(written);
  }
  return true;
}

}  // namespace varlisk::host
