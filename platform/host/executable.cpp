/*
 * Asks Linux for the target of /proc/self/exe and cuts the path at its last slash.
 */
#include "platform/host/executable.h"

#include <unistd.h>

#include <vector>

namespace varlisk::host {

std::string RunningExecutableFolder() {
  std::vector<char> buffer(4096);
  while (true) {
    const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (length < 0) return {};
    // readlink does not report truncation, so a result that fills the buffer may be cut short; the
    // loop then retries with twice the room.
    if (static_cast<size_t>(length) < buffer.size()) {
      const std::string path(buffer.data(), static_cast<size_t>(length));
      const size_t slash = path.rfind('/');
      if (slash == std::string::npos) return {};
      return slash == 0 ? std::string("/") : path.substr(0, slash);
    }
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace varlisk::host
