// varlisk-command: runs "/C" and one command line, as the DOS command interpreter does for the
// launcher.

#include <iostream>
#include <string>
#include <vector>

#include "command/interpreter.h"
#include "platform/host/process/process_descriptors.h"
#include "platform/host/signals/signal_handlers.h"

int main(int argc, char** argv) {
  // Before anything is opened, so the programs it runs find 0, 1 and 2 as a program expects.
  if (!varlisk::host::FillClosedStandardDescriptors()) return varlisk::command::kStatusNotRun;
  // A terminate or hang-up ends the running program too, and no further line runs.
  varlisk::host::InstallSignalHandlers();
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  return varlisk::command::RunInterpreter(arguments, std::cout, std::cerr);
}
