#pragma once
// The port's device as a session needs it: raw 8-bit, given back as found. While the far end's
// bytes stream, the device wakes us only once a unit of the line's time has brought its bytes
// (its VMIN), so that each wake moves many bytes instead of the few a serial driver hands on at
// a time; when the line falls quiet it wakes us at the first byte again, so a lone byte (an
// acknowledgement, a cancel) is never held for more than one unit.

#include <termios.h>

#include <chrono>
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

  // Bytes have come (count of them): the line streams, unless too slow to gain by it.
  void Arrived(long count);
  // A read found nothing: the next byte wakes us at once.
  void Quiet();
  bool streaming() const { return streaming_; }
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
  bool streaming_ = false;
};

}  // namespace varlisk::jmodem
