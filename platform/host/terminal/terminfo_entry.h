#pragma once
// A terminal type's compiled terminfo entry, read from the host's terminal database without the
// terminfo library's own set-up: one open and one read of the file, nothing allocated. Only the
// standard part is read; the extended names after it are not.

#include <cstddef>
#include <cstdint>

namespace varlisk::host {

class TerminfoEntry {
 public:
  // Finds the entry of `type` as the terminfo library does ($TERMINFO, ~/.terminfo, each folder
  // of $TERMINFO_DIRS, then the host's own folders) and reads it. False where there is none, where
  // the name could reach a file outside the database (a '/', a leading '.'), or where the file
  // is not a whole, well-formed entry.
  bool Read(const char* type);

  // By the capability's place in its kind's standard order (terminfo_names.h).
  bool Flag(int index) const;
  int Number(int index) const;          // negative where absent or cancelled
  const char* String(int index) const;  // nullptr where absent or cancelled

 private:
  // The largest entry file the terminfo library writes (the 32-bit format's limit).
  static constexpr size_t kLargestFile = 32768;
  // Takes the entry from the first `size` bytes of bytes_; false where they are no whole entry.
  bool Parse(size_t size);

  uint8_t bytes_[kLargestFile];
  bool wideNumbers_ = false;  // the 32-bit format: numbers take four bytes, not two
  int flagCount_ = 0;
  int numberCount_ = 0;
  int stringCount_ = 0;
  size_t flags_ = 0;  // where each part starts in bytes_
  size_t numbers_ = 0;
  size_t offsets_ = 0;
  size_t table_ = 0;
};

}  // namespace varlisk::host
