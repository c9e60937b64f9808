#pragma once
// What the command line asks of the program. The launcher itself takes no arguments; the
// ones every Linux program answers (help, version) are answered before anything else happens.

#include <string>
#include <vector>

namespace varlisk {

enum class ArgumentsChoice {
  kRun,      // no arguments
  kHelp,     // --help, -h: the help on standard output, exit 0
  kVersion,  // --version, -V: the version on standard output, exit 0
  kUsage     // anything else: the usage on standard error, exit 2
};

inline constexpr int kUsageExitCode = 2;

// The first argument decides; a help or version asked for with more behind it is a usage error.
ArgumentsChoice ChooseFromArguments(const std::vector<std::string>& arguments);

std::string HelpText();
std::string VersionText();
// The argument that was not understood, then how to call the program.
std::string UsageText(const std::vector<std::string>& arguments);

}  // namespace varlisk
