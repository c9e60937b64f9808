#pragma once
// The port's device as a session needs it: raw 8-bit, given back as found. While more of the far
// end's bytes are sure to come (inside a file's data), the device wakes us only once a unit of
// the line's time has brought its bytes, or all that are sure to come (its VMIN), so that each
// wake moves many bytes instead of the few a serial driver hands on at a time. Elsewhere it wakes
// us at the first byte: a header after which the far end waits for an answer, an
// acknowledgement, a cancel are passed on at once. A tail short of what was expected (a far end
// that stopped early) waits for at most one unit.

#include <termios.h>

#include <chrono>
#include <cstdint>
#include <string>

namespace varlisk::jmodem {

class RawLine {
 public:
  explicit RawLine(int fd);
  ~RawLine();
  RawLine(const RawLine&) = delete;
  RawLine& operator=(const RawLine&) = delete;

  // Empty once the device is raw; else why it could not be made so (the host's words).
  const std::string& error() const { return error_; }

  // At least this many bytes are sure to come before the far end may wait for an answer: the
  // device wakes us once they, or a unit's bytes, are in; 0 or 1: at the first byte.
  void Expect(uint64_t bytes);
  // A read found nothing: the next byte wakes us at once.
  void Quiet();
  bool streaming() const { return wake_ > 1; }
  // While streaming, what is in after this long is read even when short of a unit.
  std::chrono::milliseconds unit() const { return unit_; }

 private:
  void SetWake(int bytes);

  int fd_;
  termios found_{};
  termios raw_{};
  bool changed_ = false;
  std::string error_;
  int unitBytes_ = 1;
  std::chrono::milliseconds unit_{0};
  int wake_ = 1;  // the device's VMIN now
};

}  // namespace varlisk::jmodem
