// The launcher's entry point. Until start-up lands it builds the machine and ends.

#include "platform/machine.h"
#include "platform/program_exit.h"

int main() {
  try {
    varlisk::Machine machine;
    varlisk::EndProcess(0);
  } catch (const varlisk::ProgramExit& exit) {
    return exit.exitCode;
  }
}
