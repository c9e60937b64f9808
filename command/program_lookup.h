#pragma once
// Finds the program a command names, as DOS does: in the current folder first, then in each
// folder of PATH; names compare without regard to case; a name without extension tries .COM,
// .EXE and .BAT in turn, and then a host program of exactly that name. A name with a folder in it
// ("\" or "/") is looked up in that folder only, its folders found ignoring case as well.

#include <optional>
#include <string>

#include "platform/core/types.h"

namespace varlisk::command {

struct LookupPlaces {
  std::string currentFolder;
  // Host-style PATH: folders separated by ":".
  std::string pathVariable;
};

struct FoundProgram {
  std::string path;
  // A batch file: its lines are commands for us, not a program for the host.
  bool batch = false;
};

// The places of the running process: its current folder and its PATH.
LookupPlaces PlacesOfThisProcess();

std::optional<FoundProgram> FindProgram(const Text& name, const LookupPlaces& places);

}  // namespace varlisk::command
