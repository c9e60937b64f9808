#pragma once
// Where the running program was started from, so that its companion programs are found beside it
// wherever the build or installation put them, or else on PATH.

#include <string>

namespace varlisk::host {

// The folder of the running executable (no trailing "/"); empty when the host cannot tell.
std::string RunningExecutableFolder();

// The first program called name in the folders of PATH (an empty entry is the current folder,
// as the host's own lookup has it) that we may run; empty when there is none.
std::string ProgramOnPath(const std::string& name);

}  // namespace varlisk::host
