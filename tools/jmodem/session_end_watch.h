#pragma once
// Spots the end of a ZMODEM session in the bytes one side sends: its ZFIN header, read by the
// frame reader, data subpackets followed by their own framing (a ZFIN inside a file's data is
// data). Once both sides have sent theirs, every file is closed; what may follow is the sender's
// "OO", which a far end on a pseudo-terminal can discard itself as it ends. A receiver still
// waiting for it then waits for nothing, so the session counts as done.

#include <cstdint>
#include <string_view>

#include "tools/jmodem/zmodem_frame_reader.h"

namespace varlisk::jmodem {

class SessionEndWatch : private ZmodemFrameSink {
 public:
  SessionEndWatch() : reader_(*this) {}
  SessionEndWatch(const SessionEndWatch&) = delete;
  SessionEndWatch& operator=(const SessionEndWatch&) = delete;

  // True from the moment a ZFIN header with a sound CRC has been seen.
  bool Feed(std::string_view bytes);
  bool seen() const { return seen_; }
  // Sound headers and subpackets so far: what counts as progress.
  uint64_t frames() const { return frames_; }

 private:
  SubpacketRule OnHeader(const ZmodemHeader& header) override;
  void OnSubpacket(SubpacketEnd end, std::string_view bytes, size_t length) override;

  ZmodemFrameReader reader_;
  bool seen_ = false;
  uint64_t frames_ = 0;
};

}  // namespace varlisk::jmodem
