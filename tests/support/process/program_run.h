#pragma once
// Runs a built program as its users start it, from a test: in a folder of its own, with its
// environment changed, standard descriptors closed or fed, and its end observed with a bound.

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/process/child_environment.h"

namespace varlisk::testing {

struct ProgramStart {
  std::filesystem::path program;
  std::vector<std::string> arguments;
  std::filesystem::path folder;
  EnvironmentChanges environment;
  // Standard descriptors the program starts without, as "<&-" and ">&-" start it.
  std::vector<int> closed;
  // Standard input when it is open: these bytes, then its end.
  std::string input;
};

// Where the build put a program ("launcher/varlisk"); empty when it is not built or the test
// does not run through ctest.
std::filesystem::path BuiltProgram(const std::string& relativePath);

class RunningProgram {
 public:
  // Standard output and error go to files "stdout" and "stderr" in the folder when open.
  explicit RunningProgram(const ProgramStart& start);
  ~RunningProgram();  // kills it if it still runs
  RunningProgram(const RunningProgram&) = delete;
  RunningProgram& operator=(const RunningProgram&) = delete;

  bool started() const { return pid_ > 0; }
  int pid() const { return pid_; }
  // The wait status once it has ended within about five seconds; otherwise none (it still runs).
  std::optional<int> Wait();

 private:
  int pid_ = -1;
  std::optional<int> status_;
};

}  // namespace varlisk::testing
