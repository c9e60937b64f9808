/*
 * Builds the environment and pointer vectors for a child process from the test's own environment.
 */
#include "tests/support/process/child_environment.h"

extern char** environ;

namespace varlisk::testing {

std::vector<std::string> EnvironmentWith(const EnvironmentChanges& changes) {
  std::map<std::string, std::string> variables;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    const size_t equals = text.find('=');
    // Only the first equals sign splits: "A=b=c" gives A the value "b=c". Entries without one are
    // dropped.
    if (equals != std::string::npos) variables[text.substr(0, equals)] = text.substr(equals + 1);
  }
  for (const auto& [name, value] : changes) {
    if (value) {
      variables[name] = *value;
    } else {
      variables.erase(name);
    }
  }
  std::vector<std::string> result;
  for (const auto& [name, value] : variables) result.push_back(name + "=" + value);
  return result;
}

std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  // These point into the strings themselves, so changing or adding to texts afterwards can
  // invalidate them.
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace varlisk::testing
