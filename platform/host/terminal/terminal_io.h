#pragma once
// Writing to a host descriptor in full: partial writes continue, interrupted writes are retried.
// Async-signal-safe.

#include <cstddef>
#include <string_view>

namespace varlisk::host {

bool WriteAll(int fd, const char* bytes, size_t count);
inline bool WriteAll(int fd, std::string_view bytes) {
  return WriteAll(fd, bytes.data(), bytes.size());
}

}  // namespace varlisk::host
