#pragma once
// What a child started by a test gets as its environment and argument vector.

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace varlisk::testing {

// Changes to the test's own environment: a value sets the variable, std::nullopt removes it.
using EnvironmentChanges = std::map<std::string, std::optional<std::string>>;

// The test's environment with the changes, as NAME=value entries.
std::vector<std::string> EnvironmentWith(const EnvironmentChanges& changes);
// The null-terminated pointer vector that exec and spawn take; valid while texts lives.
std::vector<char*> Pointers(std::vector<std::string>& texts);

}  // namespace varlisk::testing
