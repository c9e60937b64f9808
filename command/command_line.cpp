/*
 * Cuts a line into words in one pass, then moves the first out as the program and the rest into
 * the arguments.
 */
#include "command/command_line.h"

namespace varlisk::command {

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

CommandWords SplitCommandLine(const Text& line) {
  std::vector<Text> words;
  size_t at = 0;
  while (at < line.size()) {
    while (at < line.size() && IsBlank(line[at])) ++at;
    const size_t start = at;
    while (at < line.size() && !IsBlank(line[at])) ++at;
    // After trailing blanks both positions stand at the line's end; without this test an empty
    // word would follow.
    if (at > start) words.push_back(line.substr(start, at - start));
  }
  CommandWords split;
  if (words.empty()) return split;
  split.program = std::move(words.front());
  split.arguments.assign(std::make_move_iterator(words.begin() + 1),
                         std::make_move_iterator(words.end()));
  return split;
}

}  // namespace varlisk::command
