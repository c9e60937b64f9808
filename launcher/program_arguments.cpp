#include "launcher/program_arguments.h"

#include "launcher/plain_line.h"
#include "platform/host/files/host_names.h"

namespace varlisk {

namespace {

ArgumentsChoice ChoiceOf(const std::string& argument) {
  if (argument == "--help" || argument == "-h") return ArgumentsChoice::kHelp;
  if (argument == "--version" || argument == "-V") return ArgumentsChoice::kVersion;
  return ArgumentsChoice::kUsage;
}

}  // namespace

ArgumentsChoice ChooseFromArguments(const std::vector<std::string>& arguments) {
  if (arguments.empty()) return ArgumentsChoice::kRun;
  if (arguments.size() > 1) return ArgumentsChoice::kUsage;
  return ChoiceOf(arguments.front());
}

std::string HelpText() {
  return "Usage: varlisk [--help | --version]\n"
         "A full-screen launcher for the JMODEM file-transfer program.\n"
         "\n"
         "Run it in the folder that holds VARLISK.DAT (five lines ended by CR LF: port,\n"
         "rate, download path, upload path, colours), in a terminal of at least 80 x 24.\n"
         "It shows one screen: 1 sends a file, 2 receives up to six, 3 ends.\n"
         "\n"
         "Environment:\n"
         "  VARLISK_COMn   host device of PC port n (default /dev/ttyS0 to /dev/ttyS3;\n"
         "                 \"none\": no port there)\n"
         "  COMSPEC        command interpreter that runs JMODEM (default: varlisk-command)\n"
         "\n"
         "varlisk-setup [FOLDER] makes a settings folder; varlisk-minicom and\n"
         "varlisk-picocom start Varlisk from minicom and picocom. See varlisk(1).\n";
}

std::string VersionText() {
  return "varlisk 1.0\n";
}

std::string UsageText(const std::vector<std::string>& arguments) {
  // The first one not understood; with only understood ones, the first too many.
  std::string argument = arguments.size() > 1 ? arguments[1] : std::string();
  for (const std::string& given : arguments) {
    if (ChoiceOf(given) == ArgumentsChoice::kUsage) {
      argument = given;
      break;
    }
  }
  // The argument is the user's own, but a control character in it must not reach the terminal.
  const std::string shown = PlainLine(argument, host::HostUsesUtf8());
  return "varlisk: " +
         std::string(ChoiceOf(argument) == ArgumentsChoice::kUsage
                         ? "unknown argument '"
                         : "one argument at most, not also '") +
         shown +
         "'\n"
         "Usage: varlisk [--help | --version]   (run it in the folder of VARLISK.DAT)\n";
}

}  // namespace varlisk
