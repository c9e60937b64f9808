/*
 * Runs host programs for tests, with chosen files as their standard streams and a time limit on
 * waiting. Child starts the program and owns its process group; RunToEnd, NullModem and
 * InstallBuild build on it. A status of 126 means the folder or a stream could not be opened, 127
 * that the start failed, and 128 plus a number that a signal ended the child.
 */
#include "tests/support/process/host_programs.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "platform/host/process/child_start.h"
#include "platform/host/process/executable.h"

namespace varlisk::testing {

namespace fs = std::filesystem;

namespace {

// Opened before the child exists, so a path relative to the child's folder is taken from there.
int OpenOrNull(const ChildLaunch& launch, const fs::path& path, int flags) {
  if (path.empty()) return open("/dev/null", flags | O_NOCTTY | O_CLOEXEC);
  const fs::path where = path.is_relative() && !launch.folder.empty() ? launch.folder / path : path;
  // O_NOCTTY keeps a terminal opened here from becoming the test's controlling one, and O_CLOEXEC
  // keeps the descriptor out of other programs.
  return open(where.c_str(), flags | O_NOCTTY | O_CLOEXEC, 0644);
}

}  // namespace

Child::Child(const ChildLaunch& launch) {
  if (launch.arguments.empty()) return;
  std::error_code error;
  if (!launch.folder.empty() && !fs::is_directory(launch.folder, error)) {
    status_ = 126;
    return;
  }
  int input;
  int output;
  // One path for both directions, as with a terminal, is opened once for reading and writing, and
  // without truncation. Input and output then share a descriptor, which is why it is closed only
  // once below.
  if (!launch.input.empty() && launch.input == launch.output) {
    input = output = OpenOrNull(launch, launch.input, O_RDWR);
  } else {
    input = OpenOrNull(launch, launch.input, O_RDONLY);
    output = OpenOrNull(launch, launch.output, O_WRONLY | O_CREAT | O_TRUNC);
  }
  // Appending keeps what earlier runs wrote to the same error file.
  const int errors = OpenOrNull(launch, launch.errors, O_WRONLY | O_CREAT | O_APPEND);
  if (input >= 0 && output >= 0 && errors >= 0) {
    // In a group of its own, with the standard three and nothing of the test's; the program is
    // found on the PATH of its own environment, as a shell would find it.
    host::ChildStart start;
    start.arguments = launch.arguments;
    start.environment = EnvironmentWith(launch.environment);
    start.folder = launch.folder.string();
    start.standard[0] = input;
    start.standard[1] = output;
    start.standard[2] = errors;
    // The group lets a kill of -pid_ reach whatever the child started in it as well.
    start.ownProcessGroup = true;
    start.closeOthers = true;
    start.endWithParent = false;
    const host::StartedChild started = host::StartChild(start);
    pid_ = started.pid;
    if (pid_ < 0) status_ = 127;
  } else {
    status_ = 126;
  }
  // These are the test's own copies, not needed once the start has been tried.
  if (input >= 0) close(input);
  if (output >= 0 && output != input) close(output);
  if (errors >= 0) close(errors);
}

Child::~Child() {
  // Once a status is stored the child has been reaped and its number may belong to another
  // process, so only an unfinished child is killed and waited for.
  if (pid_ > 0 && !status_) {
    kill(-pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
}

std::optional<int> Child::Wait(double seconds) {
  // The first result is kept and given again, since a child can be reaped only once.
  if (pid_ <= 0 || status_) return status_;
  const auto deadline = std::chrono::steady_clock::now() +
                        std::chrono::milliseconds(static_cast<int>(seconds * 1000));
  // The check comes before the deadline test, so even a wait of 0 seconds looks once.
  do {
    int raw = 0;
    if (waitpid(pid_, &raw, WNOHANG) == pid_) {
      // A child ended by SIGKILL, signal 9, gives 137.
      status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
      // Whatever the child left running in its group goes with it.
      kill(-pid_, SIGKILL);
      return status_;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  } while (std::chrono::steady_clock::now() < deadline);
  return std::nullopt;
}

int RunToEnd(const ChildLaunch& launch, double seconds) {
  Child child(launch);
  // On a timeout this gives -1, and the child's destructor then kills the group.
  return child.Wait(seconds).value_or(-1);
}

std::string TracedSanitizerOptions() {
  const char* options = std::getenv("ASAN_OPTIONS");
  // Added last so that it overrides an earlier setting of the same option; leak detection does not
  // work under ptrace.
  return std::string(options != nullptr ? options : "") + ":detect_leaks=0";
}

bool ProgramOnPath(const std::string& name) {
  return !host::ProgramOnPath(name).empty();
}

NullModem::NullModem(const fs::path& folder, const std::string& local, const std::string& far)
    : local_(folder / local),
      far_(folder / far),
      socat_({.arguments = {"socat", "pty,raw,echo=0,link=" + local_.string(),
                            "pty,raw,echo=0,link=" + far_.string()}}) {
  // Waits up to about 5 seconds, 500 rounds of 10 ms, for both links to appear; ok_ is set only
  // then.
  for (int i = 0; i < 500 && socat_.started(); ++i) {
    if (fs::exists(local_) && fs::exists(far_)) {
      ok_ = true;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

fs::path InstallBuild(const fs::path& prefix) {
  const char* build = std::getenv("VARLISK_BUILD_DIR");
  if (build == nullptr) return {};
  const int status = RunToEnd(
      {.arguments = {"cmake", "--install", build, "--prefix", prefix.string(), "--strip"}}, 60);
  // An empty path stands for a failed install as well as for an unset build folder.
  return status == 0 ? prefix / "bin" : fs::path();
}

std::string TransferPattern(size_t size, unsigned seed) {
  std::string bytes(size, '\0');
  // The same size and seed give the same bytes, so both ends of a transfer can be compared with a
  // fresh copy.
  uint32_t state = seed * 2654435761u + 1;
  for (size_t i = 0; i < size; ++i) {
    state = state * 1103515245u + 12345u;
    // The low bits of such a generator repeat after short periods, so a higher byte is taken.
    bytes[i] = static_cast<char>(state >> 16);
  }
  // ZMODEM's escape (0x18) and XON/XOFF (0x11, 0x13, with and without the high bit), in runs.
  const char special[] = {0x18,
                          0x11,
                          0x13,
                          static_cast<char>(0x91),
                          static_cast<char>(0x93),
                          0x0d,
                          static_cast<char>(0x8d),
                          0x10,
                          0x7f};
  // Each run is 32 bytes long, and the bound keeps it inside the string: 2000 bytes get runs at 0
  // and 997, and 64 or fewer get none. Indexing by i + j varies the start, so the run at 0 begins
  // with 0x18 and the one at 997 with 0x10.
  for (size_t i = 0; i + 64 < size; i += 997) {
    for (size_t j = 0; j < 32; ++j) bytes[i + j] = special[(i + j) % sizeof special];
  }
  return bytes;
}

}  // namespace varlisk::testing
