// The UUCP lock file a claim writes is named after the device itself, as minicom names it when
// given the device: through any chain of links (relative ones, a folder that is a link), and by
// the path given where the descriptor cannot be named. A live lock file under the name of the
// link we were given (what minicom writes when it is given that link) keeps us off; a stale one
// there is no one's.

#include "platform/host/serial/line_claim.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/host/serial/device_holder.h"
#include "tests/support/process/host_processes.h"
#include "tests/support/process/host_programs.h"
#include "tests/support/process/program_run.h"
#include "tests/support/process/recording_program.h"
#include "tests/support/serial/lock_files.h"
#include "tests/support/serial/serial_pty.h"
#include "tests/support/terminal/tmux_pane.h"

namespace varlisk::host {
namespace {

namespace fs = std::filesystem;

TEST(LockFileName, NamesThePathBelowDevWithSlashesAsUnderscores) {
  struct Case {
    const char* path;
    const char* name;
  };
  const Case cases[] = {
      {"/dev/ttyS0", "ttyS0"},
      {"/dev/ttyS31", "ttyS31"},
      {"/dev/pts/3", "pts_3"},
      {"/dev/usb/ttyUSB0", "usb_ttyUSB0"},
      // Outside /dev: the last name alone, as minicom names a link it is given.
      {"/tmp/st/near", "near"},
      {"ttyS1", "ttyS1"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LockFileName(c.path, false), c.name) << c.path;
  }
}

class LineClaimTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(pty_.ok());
    for (const char* folder : {"/var/lock", "/run/lock"}) {
      if (access(folder, W_OK) == 0) {
        lockFolder_ = folder;
        break;
      }
    }
    if (lockFolder_.empty()) GTEST_SKIP() << "no lock folder this user may write";
    deviceLock_ = lockFolder_ + "/LCK.." + DeviceName();
    fd_ = open(pty_.slaveName().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(fd_, 0);
  }
  void TearDown() override {
    if (fd_ >= 0) close(fd_);
    if (!deviceLock_.empty() && fs::exists(deviceLock_)) {
      ADD_FAILURE() << deviceLock_ << " was left behind";
      fs::remove(deviceLock_);
    }
    if (!linkLock_.empty()) fs::remove(linkLock_);
  }
  // "pts_3" for /dev/pts/3.
  std::string DeviceName() const {
    std::string name = pty_.slaveName().substr(std::string("/dev/").size());
    for (char& c : name) {
      if (c == '/') c = '_';
    }
    return name;
  }
  // A link of a name no other test uses, so that a lock file under its name is ours.
  fs::path LinkToTheDevice() {
    const std::string name = "vlkclaim" + std::to_string(getpid());
    const fs::path link = folder_ / name;
    fs::create_symlink(pty_.slaveName(), link);
    linkLock_ = lockFolder_ + "/LCK.." + name;
    return link;
  }

  testing::PtyPair pty_;
  testing::TempFolder folder_;
  std::string lockFolder_;
  std::string deviceLock_;
  std::string linkLock_;
  int fd_ = -1;
};

TEST_F(LineClaimTest, TheLockFileNamesTheDeviceBehindAnyLinks) {
  // Each way of naming the device: the path given and the descriptor passed to the claim.
  struct Case {
    const char* way;
    fs::path given;
    bool byDescriptor;  // false: a descriptor the host cannot name (no /proc)
  };
  const fs::path folder = folder_.path();
  fs::create_symlink(pty_.slaveName(), folder / "near");
  // Relative, two links deep.
  fs::create_symlink("near", folder / "nearer");
  fs::create_directory(folder / "real");
  fs::create_symlink(pty_.slaveName(), folder / "real" / "line");
  fs::create_directory_symlink("real", folder / "linked");
  const Case cases[] = {
      {"the device itself", pty_.slaveName(), true},
      {"a link", folder / "near", true},
      {"a relative link to a link", folder / "nearer", true},
      {"a link in a folder that is a link", folder / "linked" / "line", true},
      {"a link, the descriptor unnamed", folder / "nearer", false},
      {"the device, the descriptor unnamed", pty_.slaveName(), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.way);
    {
      LineClaim claim;
      ASSERT_TRUE(claim.Take(c.byDescriptor ? fd_ : -1, c.given, true));
      EXPECT_EQ(claim.lockFile(), deviceLock_);
      EXPECT_EQ(testing::ReadWholeFile(deviceLock_), testing::LockFileText(getpid()));
    }
    EXPECT_FALSE(fs::exists(deviceLock_));
  }
}

TEST_F(LineClaimTest, ALiveLockUnderTheLinksNameKeepsUsOffAndAStaleOneDoesNot) {
  const fs::path link = LinkToTheDevice();
  // As minicom given the link leaves it: its own process, a live one that is none of ours.
  testing::Child holder({.arguments = {"sleep", "60"}});
  ASSERT_TRUE(holder.started());
  ASSERT_TRUE(testing::WaitFor(60, [&] {
    const std::optional<testing::HostProcess> process = testing::ReadHostProcess(holder.pid());
    return process && process->command == "sleep";
  }));
  struct Case {
    const char* who;
    int pid;
    bool refused;
  };
  const Case cases[] = {
      {"a live program", holder.pid(), true},
      {"a process that has gone", testing::EndedProcessNumber(), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.who);
    testing::WriteFile(linkLock_, testing::LockFileText(c.pid));
    LineClaim claim;
    EXPECT_EQ(claim.Take(fd_, link.string(), true), !c.refused);
    if (c.refused) {
      EXPECT_EQ(claim.holder().pid, c.pid);
      EXPECT_EQ(claim.holder().program, "sleep");
      EXPECT_EQ(claim.lockFile(), "");
    } else {
      EXPECT_EQ(claim.lockFile(), deviceLock_);
    }
    // Not ours to remove either way.
    EXPECT_EQ(testing::ReadWholeFile(linkLock_), testing::LockFileText(c.pid));
  }
  // Given the device itself, the link's name is unknown: the device's own lock is what counts.
  testing::WriteFile(linkLock_, testing::LockFileText(holder.pid()));
  LineClaim claim;
  EXPECT_TRUE(claim.Take(fd_, pty_.slaveName(), true));
  EXPECT_EQ(claim.lockFile(), deviceLock_);
}

}  // namespace
}  // namespace varlisk::host
