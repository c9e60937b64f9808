#pragma once
// Cuts the bytes of the settings file into its lines.
//
// A line ends at a carriage return; a line feed directly after that carriage return belongs to
// the line end. Any other line feed is text, and so is a carriage return directly after such a
// line feed (a file with LF-only line ends is one line). NUL bytes are dropped as if they were not
// there. The file ends at its physical end or at the first 0x1A; the last line needs no line end.
//
// The store keeps at most 255 characters of a line, so the reader keeps only those and skips the
// rest of a longer line: a file without line ends costs no more memory than one line. Only the
// first 100 lines are read (the table of line handles has room for no more); the reader is done
// after the 100th and the caller can stop reading the file.

#include <cstddef>
#include <string_view>
#include <vector>

#include "platform/core/types.h"

namespace varlisk {

inline constexpr size_t kSettingsLineLength = 255;
inline constexpr size_t kSettingsLineCount = 100;

// Fed the file in chunks of any size, as DOS reads it; gives the same lines as reading it whole.
class SettingsLineReader {
 public:
  // Takes the next bytes of the file; complete lines become ready.
  void Feed(std::string_view bytes);
  // The file's physical end: a last line without line end is completed.
  void Finish();
  // An end-of-file mark or the last line the table can hold has been read; the rest of the
  // file does not matter.
  bool done() const { return done_; }

  // The lines completed so far and not yet taken, in file order.
  std::vector<Text> TakeLines();
  // Every line completed so far, taken or not.
  size_t linesRead() const { return linesRead_; }

 private:
  void EndLine();

  std::vector<Text> ready_;
  Text line_;
  // Bytes (other than NUL) have arrived since the last line end, so a line is under way.
  bool lineStarted_ = false;
  // The last byte was a carriage return that ended a line: a line feed now belongs to it.
  bool afterLineEnd_ = false;
  // The last byte was a line feed kept as text: a carriage return now is text too.
  bool afterTextLineFeed_ = false;
  bool done_ = false;
  size_t linesRead_ = 0;
};

// The lines of a whole settings file.
std::vector<Text> ReadSettingsLines(std::string_view fileBytes);

}  // namespace varlisk
