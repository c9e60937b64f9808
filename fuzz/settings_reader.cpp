// The settings line reader against a plain model of the file format, whole and fed in chunks.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "launcher/settings_lines.h"

namespace {

using Lines = std::vector<std::string>;

// The format read the simple way: cut at the end mark, drop NULs, then take lines; a CR ends a
// line unless the byte before it is a LF of the same line's text.
Lines ModelLines(std::string_view file) {
  std::string bytes;
  for (const char c : file.substr(0, file.find('\x1A'))) {
    if (c != '\0') bytes.push_back(c);
  }
  Lines lines;
  size_t at = 0;
  while (at < bytes.size() && lines.size() < varlisk::kSettingsLineCount) {
    const size_t start = at;
    std::string text;
    while (at < bytes.size()) {
      const char c = bytes[at++];
      if (c == '\r' && !(at - 1 > start && bytes[at - 2] == '\n')) {
        if (at < bytes.size() && bytes[at] == '\n') ++at;
        break;
      }
      text.push_back(c);
    }
    lines.push_back(text.substr(0, varlisk::kSettingsLineLength));
  }
  return lines;
}

// Chunk lengths 1 to 8 taken from the data itself, so the fuzzer explores the splits too.
Lines ChunkedLines(std::string_view file) {
  varlisk::SettingsLineReader reader;
  Lines lines;
  size_t at = 0;
  size_t step = 0;
  while (at < file.size()) {
    const size_t length = 1 + static_cast<unsigned char>(file[step++ % file.size()]) % 8;
    reader.Feed(file.substr(at, length));
    for (std::string& line : reader.TakeLines()) lines.push_back(std::move(line));
    at += length;
  }
  reader.Finish();
  for (std::string& line : reader.TakeLines()) lines.push_back(std::move(line));
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view file(reinterpret_cast<const char*>(data), size);
  const Lines whole = varlisk::ReadSettingsLines(file);
  if (whole != ModelLines(file)) std::abort();
  if (whole != ChunkedLines(file)) std::abort();
  return 0;
}
