/*
 * A byte-by-byte state machine whose flags live in the reader, so a line end split between two
 * chunks is still recognised.
 */
#include "launcher/settings_lines.h"

#include <utility>

namespace varlisk {

namespace {

constexpr char kCarriageReturn = 0x0D;
constexpr char kLineFeed = 0x0A;
constexpr char kNul = 0x00;
// DOS's end-of-file mark in text files.
constexpr char kEndOfFile = 0x1A;

}  // namespace

void SettingsLineReader::EndLine() {
  ready_.push_back(std::move(line_));
  line_.clear();
  lineStarted_ = false;
  if (++linesRead_ == kSettingsLineCount) done_ = true;
}

void SettingsLineReader::Feed(std::string_view bytes) {
  for (const char byte : bytes) {
    if (done_) return;
    // Skipped before the flags are touched, so CR NUL LF still counts as one line end.
    if (byte == kNul) continue;
    if (byte == kEndOfFile) {
      Finish();
      return;
    }
    // Both flags are read, then cleared, because they hold for one byte only. "A" CR LF "B" gives
    // two lines; "A" LF CR "B" stays one.
    const bool lineFeedOfLineEnd = afterLineEnd_ && byte == kLineFeed;
    const bool textCarriageReturn = afterTextLineFeed_ && byte == kCarriageReturn;
    afterLineEnd_ = false;
    afterTextLineFeed_ = false;
    if (lineFeedOfLineEnd) continue;
    if (byte == kCarriageReturn && !textCarriageReturn) {
      EndLine();
      afterLineEnd_ = true;
      continue;
    }
    lineStarted_ = true;
    afterTextLineFeed_ = byte == kLineFeed;
    if (line_.size() < kSettingsLineLength) line_.push_back(byte);
  }
}

void SettingsLineReader::Finish() {
  if (done_) return;
  // A file ending in CR LF has no line under way, so no empty last line is added.
  if (lineStarted_) EndLine();
  done_ = true;
}

std::vector<Text> SettingsLineReader::TakeLines() {
  return std::exchange(ready_, {});
}

std::vector<Text> ReadSettingsLines(std::string_view fileBytes) {
  SettingsLineReader reader;
  reader.Feed(fileBytes);
  reader.Finish();
  return reader.TakeLines();
}

}  // namespace varlisk
