#pragma once
// Where the BIOS's keystrokes come from: the terminal, the bytes of a redirected standard input,
// or a script in tests.

#include <cstdint>
#include <optional>

namespace varlisk::host {

// A key as the PC's keyboard BIOS stores it: the character (0 for keys that give none, such as
// function and cursor keys) and the key's scan code.
struct KeyStroke {
  uint8_t ascii = 0;
  uint8_t scan = 0;
  constexpr bool operator==(const KeyStroke&) const = default;
};

// Scan codes of the keys that give no character and that the line editor knows.
namespace scan {
inline constexpr uint8_t kHome = 0x47;
inline constexpr uint8_t kUp = 0x48;
inline constexpr uint8_t kPageUp = 0x49;
inline constexpr uint8_t kLeft = 0x4B;
inline constexpr uint8_t kRight = 0x4D;
inline constexpr uint8_t kEnd = 0x4F;
inline constexpr uint8_t kDown = 0x50;
inline constexpr uint8_t kPageDown = 0x51;
inline constexpr uint8_t kInsert = 0x52;
inline constexpr uint8_t kDelete = 0x53;
inline constexpr uint8_t kF1 = 0x3B;  // F1 to F10 are 0x3B to 0x44
inline constexpr uint8_t kF11 = 0x85;
inline constexpr uint8_t kF12 = 0x86;
// A key the terminal sent that the PC keyboard has no code for.
inline constexpr uint8_t kUnknown = 0xFF;
// Ctrl+Break (Control with the Scroll Lock key, 46h), given with the character 03h for a
// Control-C typed while the screen could not be seen: wherever the program reads it, it ends
// the program as a Control-C at a prompt does.
inline constexpr uint8_t kBreak = 0x46;
}  // namespace scan

class KeyInput {
 public:
  virtual ~KeyInput() = default;
  // Reads what the host has ready without blocking.
  virtual void Pump(int64_t nowMicros) = 0;
  // The next key, if one is ready.
  virtual std::optional<KeyStroke> Take() = 0;
  // True when no key will ever come again (the redirected input reached its end).
  virtual bool Ended() const = 0;
  // A descriptor that becomes readable when keys arrive, or -1.
  virtual int Descriptor() const { return -1; }
  // When Pump next has something to do on its own (a lone Escape becomes a key), or -1.
  virtual int64_t DeadlineMicros() const { return -1; }
};

// No keyboard at all: every read sees the end of the input.
class NoKeyInput final : public KeyInput {
 public:
  void Pump(int64_t) override {}
  std::optional<KeyStroke> Take() override { return std::nullopt; }
  bool Ended() const override { return true; }
};

}  // namespace varlisk::host
