#pragma once
// The byte pattern the serial tests and measurements send: byte i of a stream is i mod 251, so
// that a byte lost, doubled or out of order shows at its place (251, a prime, keeps the pattern
// out of step with every ring and buffer size).

#include <cstdint>
#include <string>

namespace varlisk::testing {

inline uint8_t NumberedByte(uint64_t index) {
  return static_cast<uint8_t>(index % 251);
}

// Bytes from..to-1 of the stream.
inline std::string NumberedBytes(uint64_t from, uint64_t to) {
  std::string bytes;
  bytes.reserve(to > from ? static_cast<size_t>(to - from) : 0);
  for (uint64_t i = from; i < to; ++i) bytes.push_back(static_cast<char>(NumberedByte(i)));
  return bytes;
}

}  // namespace varlisk::testing
