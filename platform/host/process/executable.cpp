/*
 * Locates our own folder through the /proc/self/exe link, and other programs by probing the PATH
 * folders in order; an empty string means not found.
 */
#include "platform/host/process/executable.h"

#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "platform/host/process/process.h"

namespace varlisk::host {

std::string RunningExecutableFolder() {
  std::vector<char> buffer(4096);
  while (true) {
    const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (length < 0) return {};
    // readlink cuts a long path silently, so a result that fills the buffer may be incomplete and
    // is read again into one twice the size.
    if (static_cast<size_t>(length) < buffer.size()) {
      const std::string path(buffer.data(), static_cast<size_t>(length));
      const size_t slash = path.rfind('/');
      if (slash == std::string::npos) return {};
      return slash == 0 ? std::string("/") : path.substr(0, slash);
    }
    buffer.resize(buffer.size() * 2);
  }
}

std::string ProgramOnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  if (path == nullptr || name.empty()) return {};
  const std::string folders = path;
  size_t start = 0;
  // With <=, a trailing ':' still yields its empty entry: for "/bin:" start reaches 5, the size,
  // and the folder becomes ".".
  while (start <= folders.size()) {
    size_t end = folders.find(':', start);
    if (end == std::string::npos) end = folders.size();
    const std::string folder = end > start ? folders.substr(start, end - start) : ".";
    const std::string candidate = folder + "/" + name;
    if (ProbeProgram(candidate) == StartFailure::kNone) return candidate;
    start = end + 1;
  }
  return {};
}

}  // namespace varlisk::host
