#pragma once
// What the command line asks of the program. The launcher itself takes no arguments and ignores
// any it is given (an entry of a communications program may append a port or a file name); only
// the ones every Linux program answers (help, version) are answered, before anything else
// happens.

#include <string>
#include <vector>

namespace varlisk {

enum class ArgumentsChoice {
  kRun,      // no arguments, or none the program answers: they are not used
  kHelp,     // --help, -h: the help on standard output, exit 0
  kVersion,  // --version, -V: the version on standard output, exit 0
};

// The first help or version argument decides, wherever it stands; with neither, the program runs.
ArgumentsChoice ChooseFromArguments(const std::vector<std::string>& arguments);

std::string HelpText();
std::string VersionText();
// For the terminal once the program has ended: which arguments were not used, and where the
// settings come from instead. Empty when there were none.
std::string UnusedArgumentsNote(const std::vector<std::string>& arguments);

}  // namespace varlisk
