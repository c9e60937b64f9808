// Who holds a serial device, with real holders on a real pty: a process that flocks it, picocom,
// UUCP lock files of live, dead and ended processes, and ourselves and our parent, who never count.

#include "platform/host/serial/device_holder.h"
#include "platform/host/serial/line_claim.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

#include "tests/support/files/files_temp_dir.h"
#include "tests/support/process/host_processes.h"
#include "tests/support/process/host_programs.h"
#include "tests/support/process/program_run.h"
#include "tests/support/serial/line_holder.h"
#include "tests/support/serial/lock_files.h"
#include "tests/support/serial/serial_pty.h"
#include "tests/support/terminal/tmux_pane.h"

namespace varlisk {
namespace {

using host::DeviceHolder;
using host::ForeignHolder;
using testing::Child;
using testing::FilesTempDir;
using testing::PtyPair;

// A process number that has ended, reaped (dead) or not (a zombie, until the object goes).
class EndedChild {
 public:
  explicit EndedChild(bool reap) {
    pid_ = fork();
    if (pid_ == 0) _exit(0);
    if (reap) {
      waitpid(pid_, nullptr, 0);
      reaped_ = true;
    } else {
      // A zombie once its state says so.
      for (int i = 0; i < 500 && !IsZombie(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    }
  }
  ~EndedChild() {
    if (!reaped_) waitpid(pid_, nullptr, 0);
  }
  int pid() const { return pid_; }

 private:
  bool IsZombie() const { return testing::ProcessState(pid_) == 'Z'; }
  int pid_ = -1;
  bool reaped_ = false;
};

// The device behind a link of a name no other test uses, so that its UUCP lock file is ours.
class LockedByFile {
 public:
  explicit LockedByFile(const PtyPair& pty)
      : name_("ttyHolderTest" + std::to_string(getpid())), lockFile_("/run/lock/LCK.." + name_) {
    folder_.MakeLink(name_, pty.slaveName());
  }
  ~LockedByFile() { std::remove(lockFile_.c_str()); }
  std::string device() const { return folder_.PathOf(name_); }
  // False where the host has no lock folder we may write.
  bool WriteAscii(int pid) const { return Write(testing::LockFileText(pid)); }
  bool WriteBinary(int32_t pid) const {
    return Write(std::string(reinterpret_cast<const char*>(&pid), sizeof pid));
  }

 private:
  bool Write(const std::string& bytes) const {
    FILE* out = std::fopen(lockFile_.c_str(), "wb");
    if (out == nullptr) return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    return std::fclose(out) == 0 && written;
  }
  FilesTempDir folder_;
  std::string name_;
  std::string lockFile_;
};

class DeviceHolderTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(pty.ok()); }
  PtyPair pty;
};

TEST_F(DeviceHolderTest, NobodyHoldsAFreshPty) {
  EXPECT_EQ(ForeignHolder(pty.slaveName()).pid, 0);
  EXPECT_EQ(ForeignHolder("/dev/no-such-device").pid, 0);
}

TEST_F(DeviceHolderTest, AProcessThatFlocksTheDeviceHoldsIt) {
  // Also under a name that could hide its process state (parentheses, a line end).
  for (const char* name : {"lineholder", "a) Z (\n) Z"}) {
    SCOPED_TRACE(name);
    testing::LineHolder holder(pty.slaveName(), name, true);
    ASSERT_TRUE(holder.ready());
    const DeviceHolder found = ForeignHolder(pty.slaveName());
    EXPECT_EQ(found.pid, holder.pid());
    EXPECT_EQ(found.program, std::string(name).substr(0, std::string(name).find('\n')));
  }
}

TEST_F(DeviceHolderTest, AProcessThatOnlyHasTheDeviceOpenHoldsNothing) {
  testing::LineHolder opener(pty.slaveName(), "lineopener", false);
  ASSERT_TRUE(opener.ready());
  EXPECT_EQ(ForeignHolder(pty.slaveName()).pid, 0);
}

TEST_F(DeviceHolderTest, PicocomHoldsTheDeviceItOpened) {
  if (!testing::ProgramOnPath("picocom")) GTEST_SKIP() << "picocom is not installed";
  PtyPair keys;  // picocom's terminal: a pty that never ends, so that it stays
  ASSERT_TRUE(keys.ok());
  Child picocom({.arguments = {"picocom", "-q", pty.slaveName()},
                 .input = keys.slaveName(),
                 .output = keys.slaveName()});
  ASSERT_TRUE(picocom.started());
  DeviceHolder found;
  for (int i = 0; i < 1000 && found.pid == 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    found = ForeignHolder(pty.slaveName());
  }
  EXPECT_GT(found.pid, 0);
  EXPECT_EQ(found.program, "picocom");
}

// A program that took the lock and went into the background: the child that kept the
// descriptor holds it, though the lock still names the process that took it.
TEST_F(DeviceHolderTest, TheKeeperOfALockWhoseTakerHasGoneHoldsIt) {
  int report[2];
  ASSERT_EQ(pipe(report), 0);
  const pid_t taker = fork();
  if (taker == 0) {
    const int fd = open(pty.slaveName().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0 || flock(fd, LOCK_EX | LOCK_NB) != 0) _exit(1);
    const pid_t keeper = fork();
    if (keeper == 0) {
      prctl(PR_SET_NAME, "lockkeeper");
      const int32_t self = static_cast<int32_t>(getpid());
      (void)!write(report[1], &self, sizeof self);
      for (;;) pause();
    }
    _exit(0);
  }
  close(report[1]);
  int32_t keeper = 0;
  const bool reported = read(report[0], &keeper, sizeof keeper) == sizeof keeper;
  close(report[0]);
  waitpid(taker, nullptr, 0);
  ASSERT_TRUE(reported);
  // The keeper is no child of ours: it goes by its number.
  const DeviceHolder found = ForeignHolder(pty.slaveName());
  kill(keeper, SIGKILL);
  EXPECT_EQ(found.pid, keeper);
  EXPECT_EQ(found.program, "lockkeeper");
}

// minicom takes no flock: it writes a lock file named by the device's path below /dev.
TEST_F(DeviceHolderTest, MinicomHoldsTheDeviceItOpened) {
  if (!testing::ProgramOnPath("minicom") || !testing::ProgramOnPath("tmux")) {
    GTEST_SKIP() << "minicom or tmux is not installed";
  }
  const std::string server = "device-holder-" + std::to_string(getpid());
  const int started =
      testing::RunToEnd({.arguments = {"tmux", "-L", server, "-f", "/dev/null", "new-session", "-d",
                                       "-x", "80", "-y", "24", "minicom", "-D", pty.slaveName()},
                         .environment = {{"TERM", "xterm"}}},
                        30);
  ASSERT_EQ(started, 0);
  DeviceHolder found;
  for (int i = 0; i < 1000 && found.pid == 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    found = ForeignHolder(pty.slaveName());
  }
  EXPECT_GT(found.pid, 0);
  EXPECT_EQ(found.program, "minicom");
  // Gone, its lock file with it, before the pty is: the next test's pty may be given the same
  // number, and to a minicom there a lock naming this one (a zombie until reaped counts) holds it.
  // Quit as its user quits (Control-A q, leave without reset), while the server is there to reap
  // it; a hang-up would take it seconds to drop the line.
  testing::RunToEnd({.arguments = {"tmux", "-L", server, "send-keys", "C-a", "q"}}, 30);
  testing::RunToEnd({.arguments = {"tmux", "-L", server, "send-keys", "Enter"}}, 30);
  const bool quit =
      found.pid <= 0 || testing::WaitFor(10, [&] { return !testing::ProcessAlive(found.pid); });
  testing::RunToEnd({.arguments = {"tmux", "-L", server, "kill-server"}}, 30);
  if (!quit) {
    kill(found.pid, SIGKILL);
    testing::WaitFor(5, [&] { return !testing::ProcessAlive(found.pid); });
  }
  testing::RemoveLockFilesOf({found.pid});
}

TEST_F(DeviceHolderTest, WeAndOurAncestorsNeverHoldIt) {
  // Our own flock.
  {
    const int fd = open(pty.slaveName().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
    EXPECT_EQ(ForeignHolder(pty.slaveName()).pid, 0);
    // A child of ours asks: its parent holds it, which lets it through.
    int answer[2];
    ASSERT_EQ(pipe(answer), 0);
    const pid_t asker = fork();
    if (asker == 0) {
      const int32_t pid = ForeignHolder(pty.slaveName()).pid;
      (void)!write(answer[1], &pid, sizeof pid);
      _exit(0);
    }
    close(answer[1]);
    int32_t seen = -1;
    EXPECT_EQ(read(answer[0], &seen, sizeof seen), static_cast<ssize_t>(sizeof seen));
    EXPECT_EQ(seen, 0);
    close(answer[0]);
    waitpid(asker, nullptr, 0);
    close(fd);
  }
}

// UUCP lock files, as minicom writes them: whom they name decides.
TEST_F(DeviceHolderTest, ALockFileCountsOnlyWhileItsProcessLives) {
  testing::LineHolder live(pty.slaveName(), "lockowner", false);
  ASSERT_TRUE(live.ready());
  EndedChild dead(true);
  EndedChild zombie(false);
  struct Case {
    const char* what;
    int pid;
    bool binary;
    int expected;
  };
  const Case cases[] = {
      {"a live process, ASCII", live.pid(), false, live.pid()},
      {"a live process, binary", live.pid(), true, live.pid()},
      {"a process that has ended", dead.pid(), false, 0},
      {"a process that has ended but is not reaped", zombie.pid(), false, 0},
      {"ourselves", static_cast<int>(getpid()), false, 0},
      {"our parent", static_cast<int>(getppid()), false, 0},
      {"no process", 0, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LockedByFile locked(pty);
    const bool written = c.binary ? locked.WriteBinary(c.pid) : locked.WriteAscii(c.pid);
    if (!written) GTEST_SKIP() << "no lock folder this user may write";
    const DeviceHolder found = ForeignHolder(locked.device());
    EXPECT_EQ(found.pid, c.expected);
    if (c.expected != 0) {
      EXPECT_EQ(found.program, "lockowner");
    }
  }
}

}  // namespace
}  // namespace varlisk
