// varlisk-command: runs "/C" and one command line, as the DOS command interpreter does for the
// launcher.

#include <iostream>
#include <string>
#include <vector>

#include "command/interpreter.h"

int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  return varlisk::command::RunInterpreter(arguments, std::cout, std::cerr);
}
