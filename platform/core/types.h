#pragma once
// Types that the program, its libraries and the machine share.

#include <cstdint>
#include <string>

namespace varlisk {

// A length-counted byte string in code page 437. Any byte may occur, NUL included; nothing is
// ever looked up by a terminator.
using Text = std::string;

// A library call's status out-parameter; 0 is success, each library has its own other codes.
using StatusCode = int16_t;
// Names a text in the far-string store; 0 is "no text".
using FarStringHandle = uint16_t;
// A slot of the buffered file layer, 0 to 49.
using FileNumber = int16_t;
// Truth values handed to callers: -1 true, 0 false.
inline constexpr int16_t kTrue = -1;
inline constexpr int16_t kFalse = 0;

// A real-mode address: the segment names a paragraph (16 bytes), the offset counts bytes from it.
struct FarPtr {
  uint16_t offset = 0;
  uint16_t segment = 0;

  // The 20-bit address it names; addresses past 1 MiB wrap, as on an 8086.
  constexpr uint32_t Linear() const {
    return ((static_cast<uint32_t>(segment) << 4) + offset) & 0xFFFFFu;
  }
  constexpr bool operator==(const FarPtr&) const = default;
};

// The registers a software interrupt passes and returns (only what the services here use).
struct Registers {
  uint16_t ax = 0, bx = 0, cx = 0, dx = 0, si = 0, di = 0, ds = 0, es = 0;
  bool carry = false;

  uint8_t al() const { return static_cast<uint8_t>(ax & 0xFF); }
  uint8_t ah() const { return static_cast<uint8_t>(ax >> 8); }
  void set_al(uint8_t v) { ax = static_cast<uint16_t>((ax & 0xFF00) | v); }
  void set_ah(uint8_t v) { ax = static_cast<uint16_t>((ax & 0x00FF) | (v << 8)); }
};

// The outcome of a DOS service: error 0 is success; value is the service's result (for a
// refused allocation: the largest block DOS could give).
template <class T = uint16_t>
struct DosResult {
  uint16_t error = 0;
  T value{};

  bool ok() const { return error == 0; }
};

// DOS error codes that the machine's services return.
namespace dos_error {
inline constexpr uint16_t kInvalidFunction = 1;
inline constexpr uint16_t kFileNotFound = 2;
inline constexpr uint16_t kPathNotFound = 3;
inline constexpr uint16_t kTooManyOpenFiles = 4;
inline constexpr uint16_t kAccessDenied = 5;
inline constexpr uint16_t kInvalidHandle = 6;
inline constexpr uint16_t kArenaDamaged = 7;
inline constexpr uint16_t kNotEnoughMemory = 8;
inline constexpr uint16_t kInvalidBlock = 9;
inline constexpr uint16_t kBadEnvironment = 10;
inline constexpr uint16_t kBadFormat = 11;
inline constexpr uint16_t kInvalidAccessCode = 12;
inline constexpr uint16_t kSharingViolation = 32;
// The critical-error handler answered "fail".
inline constexpr uint16_t kFailOnCriticalError = 83;
}  // namespace dos_error

}  // namespace varlisk
