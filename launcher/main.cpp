// The launcher's entry point: the program on the real terminal.

#include <cstdio>
#include <exception>
#include <string>

#include "launcher/launcher_program.h"
#include "platform/host/terminal.h"

int main() {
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
