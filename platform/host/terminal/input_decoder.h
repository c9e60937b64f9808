#pragma once
// Turns the bytes a terminal sends into PC keystrokes: characters (UTF-8 mapped back to code page
// 437), the control keys as the PC gives them, and escape sequences for the keys that give no
// character. A lone Escape is told from the start of a sequence by a short time-out.

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/host/interfaces/input.h"

namespace varlisk::host {

class InputDecoder {
 public:
  // How long the rest of an escape sequence may take to arrive: a terminal sends one in a single
  // write, so even a remote link splits it by less; a lone Escape still answers without delay.
  static constexpr int64_t kSequenceTimeoutMicros = 50'000;

  InputDecoder(std::vector<std::pair<std::string, KeyStroke>> sequences, bool utf8);

  void Feed(std::string_view bytes, int64_t nowMicros);
  // Gives up waiting for the rest of a sequence once its time-out has passed.
  void Expire(int64_t nowMicros);
  std::optional<KeyStroke> Take();
  bool HasKeys() const { return !keys_.empty(); }
  // When Expire has work to do, or -1.
  int64_t DeadlineMicros() const {
    return pending_.empty() ? -1 : pendingSince_ + kSequenceTimeoutMicros;
  }

 private:
  // Decodes as much of pending_ as is complete; with force, an incomplete start is taken as is.
  void Decode(bool force);
  // Bytes the key at the start of pending_ takes, 0 when it is incomplete.
  size_t DecodeEscape(bool force);
  size_t DecodeUtf8(bool force);
  void Emit(KeyStroke key) { keys_.push_back(key); }

  std::vector<std::pair<std::string, KeyStroke>> sequences_;
  bool utf8_;
  std::string pending_;
  int64_t pendingSince_ = 0;
  std::deque<KeyStroke> keys_;
};

// The PC key for a single byte typed on the terminal.
KeyStroke KeyForByte(uint8_t byte);

}  // namespace varlisk::host
