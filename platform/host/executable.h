#pragma once
// Where the running program was started from, so that its companion programs are found beside it
// wherever the build or installation put them.

#include <string>

namespace varlisk::host {

// The folder of the running executable (no trailing "/"); empty when the host cannot tell.
std::string RunningExecutableFolder();

}  // namespace varlisk::host
