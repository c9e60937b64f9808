// The launcher's entry point: the program on the real terminal.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "launcher/launcher_program.h"
#include "launcher/plain_line.h"
#include "launcher/program_arguments.h"
#include "platform/host/process/process_descriptors.h"
#include "platform/host/process/process_ending.h"
#include "platform/host/terminal/terminal.h"
#include "platform/host/text/utf8.h"

namespace {

// The command interpreter stand-in gives its own child the default grace before it ends; ours
// is longer, so that it is not killed while it still ends the transfer program.
constexpr int kInterpreterEndingGraceMillis = varlisk::host::kDefaultChildEndingGraceMillis + 1000;

// Help and version go to standard output; one that cannot take them (a full disk, a closed pipe)
// is said on standard error, so that a failed answer is never silent.
int Answer(const std::string& text, const char* what) {
  errno = 0;
  std::fputs(text.c_str(), stdout);
  if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return 0;
  const int error = errno;
  std::fprintf(stderr, "varlisk: could not write the %s: %s\n", what,
               error != 0 ? std::strerror(error) : "write error");
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  // Answered before anything else happens: no terminal, no port, no settings file. Any other
  // argument is not used.
  const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  switch (varlisk::ChooseFromArguments(arguments)) {
    case varlisk::ArgumentsChoice::kHelp:
      return Answer(varlisk::HelpText(), "help");
    case varlisk::ArgumentsChoice::kVersion:
      return Answer(varlisk::VersionText(), "version");
    case varlisk::ArgumentsChoice::kRun:
      break;
  }
  // Before anything is opened: the serial line must never take the number of a closed standard
  // descriptor and become the keyboard or the screen.
  if (!varlisk::host::FillClosedStandardDescriptors()) return 1;
  varlisk::host::SetChildEndingGrace(kInterpreterEndingGraceMillis);
  int exitCode = 0;
  std::string failure;
  std::vector<std::string> notes;
  try {
    varlisk::host::HostTerminal terminal;
    varlisk::LauncherWiring wiring;
    wiring.display = &terminal.display();
    wiring.keys = &terminal.keys();
    wiring.session = &terminal;
    if (!terminal.ShowsColour()) wiring.bios.adapter = varlisk::VideoAdapter::kMonochrome;
    varlisk::LauncherProgram program(wiring);
    // Ignored, as the program always has; said once the terminal is back.
    if (std::string note = varlisk::UnusedArgumentsNote(arguments); !note.empty()) {
      program.console.NoteAfterExit(std::move(note));
    }
    exitCode = program.Run();
    notes = program.console.NotesAfterExit();
  } catch (const std::exception& error) {
    // The terminal is back by now; say what went wrong where the user can read it.
    failure = error.what();
  }
  // The terminal is given back: what the user should know stays readable on it.
  // A path, a device or a holder's name in a note must not reach it as a control sequence.
  const bool utf8 = varlisk::host::HostUsesUtf8();
  for (const std::string& note : notes) {
    std::fprintf(stderr, "%s\n", varlisk::PlainLine(note, utf8).c_str());
  }
  if (!failure.empty()) {
    // It may name TERM as the user's environment has it.
    std::fprintf(stderr, "varlisk: %s\n", varlisk::PlainLines(failure, utf8).c_str());
    return 1;
  }
  return exitCode;
}
