// The launcher's entry point: the program on the real terminal.

#include <cstdio>
#include <exception>
#include <string>

#include "launcher/launcher_program.h"
#include "platform/host/process_descriptors.h"
#include "platform/host/process_ending.h"
#include "platform/host/terminal.h"

namespace {

// The command interpreter stand-in gives its own child the default grace before it ends; ours
// is longer, so that it is not killed while it still ends the transfer program.
constexpr int kInterpreterEndingGraceMillis = varlisk::host::kDefaultChildEndingGraceMillis + 1000;

}  // namespace

int main() {
  // Before anything is opened: the serial line must never take the number of a closed standard
  // descriptor and become the keyboard or the screen.
  if (!varlisk::host::FillClosedStandardDescriptors()) return 1;
  varlisk::host::SetChildEndingGrace(kInterpreterEndingGraceMillis);
  int exitCode = 0;
  std::string failure;
  try {
    varlisk::host::HostTerminal terminal;
    varlisk::LauncherWiring wiring;
    wiring.display = &terminal.display();
    wiring.keys = &terminal.keys();
    wiring.session = &terminal;
    if (!terminal.ShowsColour()) wiring.bios.adapter = varlisk::VideoAdapter::kMonochrome;
    varlisk::LauncherProgram program(wiring);
    exitCode = program.Run();
  } catch (const std::exception& error) {
    // The terminal is back by now; say what went wrong where the user can read it.
    failure = error.what();
  }
  if (!failure.empty()) {
    std::fprintf(stderr, "varlisk: %s\n", failure.c_str());
    return 1;
  }
  return exitCode;
}
