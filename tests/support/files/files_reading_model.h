#pragma once
// The differential check of the file layer's reading: a script of read calls on one file, run
// on the real layer (through its buffer and DOS) and on a plain reader that keeps the whole file
// in a string and applies the reading rules byte by byte, with no buffer at all.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/files/files_fixture.h"

namespace varlisk::testing {

struct ReadCall {
  enum Kind : uint8_t { kLine, kText, kBlock, kSeek, kPosition, kAtEnd, kSize };
  Kind kind = kLine;
  uint16_t count = 0;    // for kText and kBlock
  int32_t position = 1;  // for kSeek
};

struct ReadingScript {
  std::string content;
  bool text = false;
  uint16_t bufferSize = 0;  // 0: unbuffered binary reading
  std::vector<ReadCall> calls;
};

// The reference reader.
class ReferenceReader {
 public:
  ReferenceReader(const std::string& content, bool text) : content_(content), text_(text) {}

  std::string Transfer(uint32_t requested);
  void Seek(int32_t position) {
    next_ = int64_t{position} - 1;
    crPending_ = false;
  }
  int32_t Position() const { return static_cast<int32_t>(next_ + 1); }
  int32_t Size() const { return static_cast<int32_t>(content_.size()); }

 private:
  const std::string& content_;
  bool text_;
  int64_t next_ = 0;  // the next byte not yet taken; may lie outside the file after a seek
  bool crPending_ = false;
};

// Reads a script from fuzzer bytes: a header (mode, buffer size, content length), the content,
// then three bytes per call.
ReadingScript ScriptFromBytes(const uint8_t* data, size_t size);

// Runs the script on both readers; empty when they agree, else what differed first.
std::string CompareReading(FilesFixture& fixture, const ReadingScript& script);

}  // namespace varlisk::testing
