#pragma once
// A command line in words: the first names the program, the others are its arguments. Words are
// separated by blanks and nothing else; every other byte ("$", ";", "|", "&", "*", ">", quotes)
// is plain text of the word it stands in.

#include <vector>

#include "platform/core/types.h"

namespace varlisk::command {

struct CommandWords {
  Text program;
  std::vector<Text> arguments;
};

// Blanks are the space and the tab, as DOS separates a command tail.
bool IsBlank(char c);

// Empty program: the line has no words.
CommandWords SplitCommandLine(const Text& line);

}  // namespace varlisk::command
