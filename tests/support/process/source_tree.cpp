/*
 * Finds the source folder through the entry CMake keeps in the build's cache, and cuts a code
 * block out of Markdown by plain text searches.
 */
#include "tests/support/process/source_tree.h"

#include <cstdlib>
#include <fstream>

namespace varlisk::testing {

namespace fs = std::filesystem;

fs::path SourceFolder() {
  const char* build = std::getenv("VARLISK_BUILD_DIR");
  if (build == nullptr) return {};
  std::ifstream cache(fs::path(build) / "CMakeCache.txt");
  const std::string key = "varlisk_SOURCE_DIR:STATIC=";
  for (std::string line; std::getline(cache, line);) {
    if (line.rfind(key, 0) == 0) return line.substr(key.size());
  }
  return {};
}

std::string CodeBlockAfter(const std::string& markdown, const std::string& heading) {
  // The line ends on both sides make the heading match a whole line, never part of a longer one.
  const size_t at = markdown.find("\n" + heading + "\n");
  if (at == std::string::npos) return {};
  const size_t fence = markdown.find("\n```", at);
  if (fence == std::string::npos) return {};
  const size_t start = markdown.find('\n', fence + 1);
  const size_t end = markdown.find("\n```", start);
  if (start == std::string::npos || end == std::string::npos) return {};
  // The length takes in the last line's end: for "```sh\nmake\n```" start is 5 and end 10, which
  // gives "make\n".
  return markdown.substr(start + 1, end - start);
}

}  // namespace varlisk::testing
