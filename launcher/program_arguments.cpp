/*
 * Sorts the command line into help, version or a normal run, and supplies the texts for each. The
 * functions only build values and print nothing, so the caller decides where the text goes and
 * when.
 */
#include "launcher/program_arguments.h"

namespace varlisk {

ArgumentsChoice ChooseFromArguments(const std::vector<std::string>& arguments) {
  // Arguments are compared whole and from left to right: "x -V --help" chooses the version, while
  // "-hV" matches nothing and the program runs.
  for (const std::string& argument : arguments) {
    if (argument == "--help" || argument == "-h") return ArgumentsChoice::kHelp;
    if (argument == "--version" || argument == "-V") return ArgumentsChoice::kVersion;
  }
  return ArgumentsChoice::kRun;
}

std::string HelpText() {
  return "Usage: varlisk [--help | --version]\n"
         "A full-screen launcher for the JMODEM file-transfer program.\n"
         "\n"
         "Run it in the folder that holds VARLISK.DAT (five lines ended by CR LF: port,\n"
         "rate, download path, upload path, colours), in a terminal of at least 80 x 24.\n"
         "It shows one screen: 1 sends a file, 2 receives up to six, 3 ends.\n"
         "Any other argument is not used (a note says so when the program ends).\n"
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

std::string UnusedArgumentsNote(const std::vector<std::string>& arguments) {
  if (arguments.empty()) return {};
  std::string quoted;
  for (const std::string& argument : arguments) {
    // The blank goes before each argument but the first, so two of them read 'a' 'b' with none
    // left at the end.
    if (!quoted.empty()) quoted += ' ';
    quoted += "'" + argument + "'";
  }
  // The count picks the grammar: one argument gives "the argument 'a' was", two give "the
  // arguments 'a' 'b' were".
  return "varlisk: " + std::string(arguments.size() == 1 ? "the argument " : "the arguments ") +
         quoted + (arguments.size() == 1 ? " was" : " were") +
         " not used: Varlisk takes its settings from VARLISK.DAT in the folder it runs in (see "
         "varlisk --help)";
}

}  // namespace varlisk
