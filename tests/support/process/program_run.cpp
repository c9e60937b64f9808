#include "tests/support/process/program_run.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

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
  if (!IsClosed(start, 0) && pipe2(inputPipe, O_CLOEXEC) != 0) return;
  if (inputPipe[1] >= 0 && !start.input.empty()) {
    // Small enough for the pipe's buffer, and written before the program starts: one that ends
    // without reading it cannot make this write end the test by SIGPIPE.
    [[maybe_unused]] const ssize_t written =
        write(inputPipe[1], start.input.data(), start.input.size());
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, start.folder.c_str());
  const std::string outputs[] = {(start.folder / "stdout").string(),
                                 (start.folder / "stderr").string()};
  for (int fd = 0; fd <= 2; ++fd) {
    if (IsClosed(start, fd)) {
      posix_spawn_file_actions_addclose(&actions, fd);
    } else if (fd == 0) {
      posix_spawn_file_actions_adddup2(&actions, inputPipe[0], 0);
    } else {
      posix_spawn_file_actions_addopen(&actions, fd, outputs[fd - 1].c_str(),
                                       O_WRONLY | O_CREAT | O_TRUNC, 0644);
    }
  }
  std::vector<std::string> arguments = {start.program.string()};
  arguments.insert(arguments.end(), start.arguments.begin(), start.arguments.end());
  std::vector<char*> argv = Pointers(arguments);
  std::vector<std::string> environment = EnvironmentWith(start.environment);
  std::vector<char*> envp = Pointers(environment);
  pid_t pid = -1;
  if (posix_spawn(&pid, start.program.c_str(), &actions, nullptr, argv.data(), envp.data()) == 0) {
    pid_ = pid;
  }
  posix_spawn_file_actions_destroy(&actions);
  if (inputPipe[0] >= 0) {
    close(inputPipe[0]);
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

bool ProcessAlive(int pid) {
  if (pid <= 0) return false;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  if (!std::getline(stat, text)) return false;
  // The state follows the name, which is in parentheses and may itself hold blanks.
  const size_t close = text.rfind(')');
  return close != std::string::npos && close + 2 < text.size() && text[close + 2] != 'Z';
}

}  // namespace varlisk::testing
