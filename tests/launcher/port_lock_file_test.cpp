// The UUCP lock file the built launcher leaves for minicom and its kind: its process number as
// ten characters and a line end while it holds the port, gone at every way out (the exit choice,
// the failure report, each ending signal), a stale one of a process that has gone replaced, a
// live one of another program honoured. A free port costs no look at /proc/locks or at the
// ancestors' processes.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/host/serial/device_holder.h"
#include "platform/host/serial/line_claim.h"
#include "tests/support/process/host_processes.h"
#include "tests/support/process/host_programs.h"
#include "tests/support/process/program_run.h"
#include "tests/support/process/recording_program.h"
#include "tests/support/serial/lock_files.h"
#include "tests/support/serial/serial_pty.h"
#include "tests/support/terminal/tmux_pane.h"

namespace varlisk {
namespace {

namespace fs = std::filesystem;
using testing::ReadWholeFile;
using testing::WaitFor;
using testing::WriteFile;

constexpr double kSeconds = 60;

class PortLockFile : public ::testing::Test {
 protected:
  void SetUp() override {
    program_ = testing::BuiltProgram("launcher/varlisk");
    if (program_.empty()) GTEST_SKIP() << "the launcher is not built (run through ctest)";
    ASSERT_TRUE(line_.ok());
    ASSERT_TRUE(keys_.ok());
    for (const char* folder : {"/var/lock", "/run/lock"}) {
      const fs::path path =
          fs::path(folder) / ("LCK.." + host::LockFileName(line_.slaveName(), true));
      if (access(folder, W_OK) == 0) {
        lockFile_ = path;
        break;
      }
    }
    if (lockFile_.empty()) GTEST_SKIP() << "no lock folder this user may write";
    WriteFile(folder_ / "VARLISK.DAT", "1\r\n9600\r\nD\\\r\nU\\\r\nFALSE\r\n");
  }
  void TearDown() override {
    launcher_.reset();
    // Whatever a failing case left.
    if (!lockFile_.empty() && fs::exists(lockFile_)) {
      ADD_FAILURE() << lockFile_ << " was left behind";
      fs::remove(lockFile_);
    }
  }
  // The launcher at its menu, its keys from a terminal of their own that never ends.
  void Start(const testing::EnvironmentChanges& more = {}) {
    testing::EnvironmentChanges environment = {{"VARLISK_COM1", line_.slaveName()},
                                               {"VARLISK_COM2", "none"}};
    for (const auto& [name, value] : more) environment[name] = value;
    launcher_ =
        std::make_unique<testing::Child>(testing::ChildLaunch{.arguments = {program_.string()},
                                                              .folder = folder_.path(),
                                                              .input = keys_.slaveName(),
                                                              .output = folder_ / "screen",
                                                              .errors = folder_ / "notes",
                                                              .environment = environment});
    ASSERT_TRUE(launcher_->started());
  }
  bool LockedByTheLauncher() {
    return WaitFor(kSeconds, [&] {
      return ReadWholeFile(lockFile_) == testing::LockFileText(launcher_->pid());
    });
  }
  std::string Notes() { return ReadWholeFile(folder_ / "notes"); }

  testing::PtyPair line_;
  testing::PtyPair keys_;
  testing::TempFolder folder_;
  fs::path program_;
  fs::path lockFile_;
  std::unique_ptr<testing::Child> launcher_;
};

TEST_F(PortLockFile, IsWrittenWhileThePortIsHeldAndGoneAtEveryWayOut) {
  struct Case {
    const char* way;
    int signalNumber;     // 0: by keys
    const char* keys;     // typed at the menu
    const char* comspec;  // the interpreter, or none
  };
  const Case cases[] = {
      {"the exit choice", 0, "3", nullptr},
      {"the failure report", 0, "1A.BIN\r", "/nonexistent/interpreter"},
      {"SIGTERM", SIGTERM, "", nullptr},
      {"SIGHUP", SIGHUP, "", nullptr},
      {"SIGINT", SIGINT, "", nullptr},
      {"SIGQUIT", SIGQUIT, "", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.way);
    testing::EnvironmentChanges environment;
    if (c.comspec != nullptr) environment["COMSPEC"] = c.comspec;
    Start(environment);
    ASSERT_TRUE(LockedByTheLauncher()) << ReadWholeFile(lockFile_) << Notes();
    if (c.signalNumber != 0) {
      ASSERT_EQ(kill(launcher_->pid(), c.signalNumber), 0);
    } else {
      keys_.Write(c.keys);
    }
    EXPECT_TRUE(launcher_->Wait(kSeconds).has_value()) << Notes();
    EXPECT_FALSE(fs::exists(lockFile_)) << Notes();
    launcher_.reset();
  }
}

TEST_F(PortLockFile, AStaleOneIsReplacedAndALiveOneHonoured) {
  // A process that has gone: its lock is stale.
  const int gone = testing::EndedProcessNumber();
  for (const std::string& stale : {testing::LockFileText(gone), std::string()}) {
    WriteFile(lockFile_, stale);
    Start();
    EXPECT_TRUE(LockedByTheLauncher()) << Notes();
    keys_.Write("3");
    EXPECT_EQ(launcher_->Wait(kSeconds), 0);
    EXPECT_FALSE(fs::exists(lockFile_));
  }
  // A live program's lock: the launcher leaves the port and the file alone, and says who has it.
  testing::Child holder({.arguments = {"sleep", "60"}});
  ASSERT_TRUE(holder.started());
  // Named as it is once it runs the program, not as the test it was forked from.
  ASSERT_TRUE(WaitFor(kSeconds, [&] {
    const std::optional<testing::HostProcess> process = testing::ReadHostProcess(holder.pid());
    return process && process->command == "sleep";
  }));
  const std::string live = testing::LockFileText(holder.pid());
  WriteFile(lockFile_, live);
  Start();
  keys_.Write("3");
  EXPECT_EQ(launcher_->Wait(kSeconds), 0);
  EXPECT_EQ(ReadWholeFile(lockFile_), live);
  EXPECT_NE(Notes().find("held by sleep (process " + std::to_string(holder.pid()) + ")"),
            std::string::npos)
      << Notes();
  fs::remove(lockFile_);
}

// Start-up on a free port reads neither /proc/locks (the kernel's global file-lock lock) nor the
// ancestors' process files; a port whose flock is refused is looked into.
TEST_F(PortLockFile, AFreePortCostsNoLookAtWhoHoldsWhat) {
  if (!testing::ProgramOnPath("strace")) GTEST_SKIP() << "strace is not installed";
  const fs::path trace = folder_ / "trace";
  auto Opens = [&](const testing::EnvironmentChanges& environment) {
    fs::remove(trace);
    const std::string started = "strace -f -qq -e trace=open,openat -o '" + trace.string() + "' '" +
                                program_.string() + "'";
    testing::EnvironmentChanges all = {{"VARLISK_COM1", line_.slaveName()},
                                       {"VARLISK_COM2", "none"},
                                       {"ASAN_OPTIONS", testing::TracedSanitizerOptions()}};
    for (const auto& [name, value] : environment) all[name] = value;
    WriteFile(folder_ / "keys", "3");
    EXPECT_EQ(testing::RunToEnd({.arguments = {"sh", "-c", started},
                                 .folder = folder_.path(),
                                 .input = folder_ / "keys",
                                 .output = folder_ / "screen",
                                 .errors = folder_ / "notes",
                                 .environment = all},
                                kSeconds),
              0)
        << Notes();
    return ReadWholeFile(trace);
  };
  auto ReadsAncestors = [](const std::string& opens) {
    std::istringstream lines(opens);
    for (std::string line; std::getline(lines, line);) {
      const size_t proc = line.find("\"/proc/");
      if (proc == std::string::npos) continue;
      const std::string rest = line.substr(proc + 7);
      if (!rest.empty() && rest[0] >= '0' && rest[0] <= '9') return true;
    }
    return false;
  };
  const std::string free = Opens({});
  EXPECT_EQ(free.find("/proc/locks"), std::string::npos) << free;
  EXPECT_FALSE(ReadsAncestors(free)) << free;
  EXPECT_NE(free.find(lockFile_.string()), std::string::npos) << free;

  // Held under a shared flock by a program that is none of ours: looked into, and refused.
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t holder = fork();
  if (holder == 0) {
    prctl(PR_SET_NAME, "sharedholder");
    const int fd = open(line_.slaveName().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    const bool locked = fd >= 0 && flock(fd, LOCK_SH | LOCK_NB) == 0;
    (void)!write(ready[1], &locked, sizeof locked);
    pause();
    _exit(0);
  }
  close(ready[1]);
  bool locked = false;
  ASSERT_EQ(read(ready[0], &locked, sizeof locked), static_cast<ssize_t>(sizeof locked));
  close(ready[0]);
  const std::string held = Opens({});
  kill(holder, SIGKILL);
  waitpid(holder, nullptr, 0);
  ASSERT_TRUE(locked);
  EXPECT_NE(held.find("/proc/locks"), std::string::npos) << held;
  EXPECT_NE(Notes().find("held by sharedholder (process " + std::to_string(holder) + ")"),
            std::string::npos)
      << Notes();
}

}  // namespace
}  // namespace varlisk
