#pragma once
// Real host programs for end-to-end tests: a child started from an argument list (never through
// a shell), a socat null-modem pair standing in for a serial cable, and the build installed into
// a folder of its own as a user would install it.

#include <sys/types.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/process/child_environment.h"

namespace varlisk::testing {

struct ChildLaunch {
  std::vector<std::string> arguments{};  // the program first; looked up on PATH
  std::filesystem::path folder{};        // empty: the test's own
  // Standard input and output; the same path for both opens it once for reading and writing
  // (a serial device). Empty: /dev/null.
  std::filesystem::path input{};
  std::filesystem::path output{};
  std::filesystem::path errors{};  // appended to; empty: /dev/null
  EnvironmentChanges environment{};
};

// A child in a process group of its own; the group is killed if it still runs at the end.
class Child {
 public:
  explicit Child(const ChildLaunch& launch);
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  // The exit status (128 + signal for a killed child), or nothing when it still runs after
  // the given seconds.
  std::optional<int> Wait(double seconds);
  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  std::optional<int> status_;
};

// Runs a child to its end (killed after the given seconds) and returns its exit status, -1 when
// it had to be killed.
int RunToEnd(const ChildLaunch& launch, double seconds);

bool ProgramOnPath(const std::string& name);

// ASAN_OPTIONS for a program run under strace: a sanitizer's leak check cannot run there (it
// traces the process itself), so it is off.
std::string TracedSanitizerOptions();

// Two pseudo-terminals joined by socat, raw, as a null-modem cable: what is written to one end
// is read at the other. The ends are links named local and far in the folder.
class NullModem {
 public:
  NullModem(const std::filesystem::path& folder, const std::string& local, const std::string& far);
  bool ok() const { return ok_; }
  const std::filesystem::path& local() const { return local_; }
  const std::filesystem::path& far() const { return far_; }

 private:
  std::filesystem::path local_;
  std::filesystem::path far_;
  Child socat_;
  bool ok_ = false;
};

// `cmake --install --strip` of the build under test into prefix, as the README installs; returns
// prefix/bin, or an empty path when the install failed or no build is named (VARLISK_BUILD_DIR).
std::filesystem::path InstallBuild(const std::filesystem::path& prefix);

// Bytes of every value, runs of the protocol's escape and flow-control bytes among them.
std::string TransferPattern(size_t size, unsigned seed);

}  // namespace varlisk::testing
