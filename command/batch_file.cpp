/*
 * Loads the file whole in binary mode and splits what precedes the end mark, so an unreadable file
 * gives nothing while an empty one gives an empty list.
 */
#include "command/batch_file.h"

#include <fstream>
#include <iterator>

namespace varlisk::command {

namespace {

constexpr char kEndOfFile = 0x1A;

}  // namespace

std::vector<Text> BatchLines(const Text& fileBytes) {
  const Text bytes = fileBytes.substr(0, fileBytes.find(kEndOfFile));
  std::vector<Text> lines;
  size_t start = 0;
  while (start < bytes.size()) {
    size_t end = bytes.find_first_of("\r\n", start);
    if (end == Text::npos) end = bytes.size();
    // CR LF needs no case of its own: in "A\r\nB" the LF leaves an empty piece at 2, dropped here.
    if (end > start) lines.push_back(bytes.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

std::optional<std::vector<Text>> ReadBatchFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  const Text bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return BatchLines(bytes);
}

}  // namespace varlisk::command
