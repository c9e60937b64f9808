#pragma once
// A file as the launcher's DOS reads it: opened by its DOS name in a folder, on a fresh machine.

#include <optional>
#include <string>

namespace varlisk::testing {

// The bytes of the file DOS opens by this name with that folder as its current one, or nothing
// when the open fails.
std::optional<std::string> ReadThroughDos(const std::string& folder, const std::string& name);

}  // namespace varlisk::testing
