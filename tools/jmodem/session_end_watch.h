#pragma once
// Spots the end of a ZMODEM session in the bytes one side sends: its ZFIN header (hex form,
// "**", ZDLE, "B", type 08, four flag bytes and the CRC-16, all as hex digits). Once both sides
// have sent theirs, every file is closed; what may follow is the sender's "OO", which a far end
// on a pseudo-terminal can discard itself as it ends. A receiver still waiting for it then
// waits for nothing, so the session counts as done.

#include <string>
#include <string_view>

namespace varlisk::jmodem {

class SessionEndWatch {
 public:
  // True from the moment a ZFIN header with a sound CRC has been seen.
  bool Feed(std::string_view bytes);
  bool seen() const { return seen_; }

 private:
  std::string tail_;  // what may be the start of a header cut by the end of a piece
  bool seen_ = false;
};

}  // namespace varlisk::jmodem
