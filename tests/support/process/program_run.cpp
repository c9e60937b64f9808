/*
 * Starts a built program with its input fed from a pipe and its output sent to files, then polls
 * for its end. The constructor readies every descriptor before the start and closes the test's
 * copies after it. Wait and the destructor share status_: once it is set the child has been
 * reaped, and its number must not be signalled or waited for again.
 */
#include "tests/support/process/program_run.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "platform/host/process/child_start.h"

namespace varlisk::testing {

namespace fs = std::filesystem;

fs::path BuiltProgram(const std::string& relativePath) {
  const char* build = std::getenv("VARLISK_BUILD_DIR");
  if (build == nullptr) return {};
  const fs::path path = fs::path(build) / relativePath;
  return fs::exists(path) ? path : fs::path();
}

namespace {

bool IsClosed(const ProgramStart& start, int fd) {
  for (int closed : start.closed) {
    if (closed == fd) return true;
  }
  return false;
}

}  // namespace

RunningProgram::RunningProgram(const ProgramStart& start) {
  int inputPipe[2] = {-1, -1};
  // A failed pipe leaves pid_ at -1, so started() is false and Wait returns nothing at once.
  if (!IsClosed(start, 0) && pipe2(inputPipe, O_CLOEXEC) != 0) return;
  if (inputPipe[1] >= 0 && !start.input.empty()) {
    // Small enough for the pipe's buffer, and written before the program starts: one that ends
    // without reading it cannot make this write end the test by SIGPIPE.
    [[maybe_unused]] const ssize_t written =
        write(inputPipe[1], start.input.data(), start.input.size());
  }
  // As a user's shell starts it: the standard three and nothing of the test's.
  host::ChildStart child;
  child.path = start.program.string();
  child.arguments = {start.program.string()};
  child.arguments.insert(child.arguments.end(), start.arguments.begin(), start.arguments.end());
  child.environment = EnvironmentWith(start.environment);
  child.folder = start.folder.string();
  child.closeOthers = true;
  child.endWithParent = false;
  const std::string outputs[] = {(start.folder / "stdout").string(),
                                 (start.folder / "stderr").string()};
  int opened[3] = {-1, -1, -1};
  bool ready = true;
  for (int fd = 0; fd <= 2; ++fd) {
    if (IsClosed(start, fd)) {
      child.standard[fd] = host::kClosedInChild;
    } else if (fd == 0) {
      child.standard[fd] = inputPipe[0];
    } else {
      // The list begins with descriptor 1, hence the index: 1 takes entry 0 (stdout), 2 takes
      // entry 1 (stderr).
      opened[fd] = open(outputs[fd - 1].c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      child.standard[fd] = opened[fd];
      ready = ready && opened[fd] >= 0;
    }
  }
  if (ready) pid_ = host::StartChild(child).pid;
  for (int fd : opened) {
    if (fd >= 0) close(fd);
  }
  if (inputPipe[0] >= 0) {
    close(inputPipe[0]);
    // Closing the write end gives the program its end of input after the bytes; left open, one
    // that reads to the end would wait for ever.
    close(inputPipe[1]);
  }
}

RunningProgram::~RunningProgram() {
  if (pid_ > 0 && !status_) {
    kill(pid_, SIGKILL);
    int status = 0;
    waitpid(pid_, &status, 0);
  }
}

std::optional<int> RunningProgram::Wait() {
  if (status_ || pid_ <= 0) return status_;
  // 250 polls, 20 ms apart, make the bound of about 5000 ms. What is kept is the raw wait status,
  // to be read with WIFEXITED and WEXITSTATUS: on Linux exit 3 is stored as 768.
  for (int i = 0; i < 250; ++i) {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      status_ = status;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return status_;
}

}  // namespace varlisk::testing
