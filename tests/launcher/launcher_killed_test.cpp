// The installed launcher killed outright (SIGKILL, which it cannot catch) in the middle of a
// receive from plain sz on a socat null modem: the interpreter, JMODEM and rz under it end with
// it, instead of running on orphaned on a line whose owner has gone.

#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "tests/support/process/host_processes.h"
#include "tests/support/process/host_programs.h"
#include "tests/support/process/installed_program_test.h"
#include "tests/support/process/program_run.h"
#include "tests/support/process/recording_program.h"
#include "tests/support/serial/lock_files.h"
#include "tests/support/terminal/tmux_pane.h"

namespace varlisk {
namespace {

namespace fs = std::filesystem;
using testing::ReadWholeFile;
using testing::WaitFor;
using testing::WriteFile;

constexpr double kSeconds = 60;
// Well below the adapter's 10 s silence limit and the interpreter's grace: what ends within it
// ended because the launcher did.
constexpr double kEndedWithIt = 5;

TEST(LauncherKilled, TheInterpreterTheAdapterAndRzEndWithIt) {
  testing::TempFolder temp;
  const fs::path dir = temp.path();
  const fs::path bin = testing::InstallBesideHostPrograms({"socat", "sz", "rz", "cmake"}, dir);
  ASSERT_FALSE(bin.empty());
  testing::NullModem line(dir, "com1", "far-end");
  ASSERT_TRUE(line.ok());
  const fs::path work = dir / "work";
  fs::create_directories(work / "IN");
  fs::create_directories(dir / "far");
  WriteFile(work / "VARLISK.DAT", "1\r\n57600\r\nIN\\\r\nUP\\\r\nFALSE\r\n");
  WriteFile(dir / "keys", "2BIG.BIN\r2\r");
  WriteFile(dir / "far" / "BIG.BIN", testing::TransferPattern(64 << 20, 3));
  const char* path = std::getenv("PATH");
  testing::Child launcher({.arguments = {(bin / "varlisk").string()},
                           .folder = work,
                           .input = dir / "keys",
                           .output = dir / "screen",
                           .errors = dir / "launcher.err",
                           .environment = {{"PATH", bin.string() + ":" + (path ? path : "/bin")},
                                           {"COMSPEC", std::nullopt},
                                           {"VARLISK_COM1", line.local().string()},
                                           {"VARLISK_COM2", "none"}}});
  ASSERT_TRUE(launcher.started());
  testing::Child farEnd({.arguments = {"socat", "OPEN:" + line.far().string() + ",raw,echo=0",
                                       "EXEC:sz --binary BIG.BIN"},
                         .folder = dir / "far",
                         .errors = dir / "far.err"});
  ASSERT_TRUE(farEnd.started());
  // Mid-transfer (64 MiB take seconds even on a pty): rz runs under JMODEM under the
  // interpreter; the far end then holds still, so that nothing but the launcher's end can end
  // them soon.
  std::vector<testing::HostProcess> below;
  ASSERT_TRUE(WaitFor(kSeconds, [&] {
    below = testing::Descendants(launcher.pid());
    return below.size() >= 3 && below.back().command == "rz" &&
           ReadWholeFile(dir / "launcher.err").find("Bytes received") != std::string::npos;
  })) << ReadWholeFile(dir / "launcher.err");
  ASSERT_EQ(killpg(farEnd.pid(), SIGSTOP), 0);
  std::set<std::string> commands;
  for (const testing::HostProcess& process : below) commands.insert(process.command);
  EXPECT_EQ(commands, (std::set<std::string>{"varlisk-command", "JMODEM", "rz"}));

  ASSERT_EQ(kill(launcher.pid(), SIGKILL), 0);
  for (const testing::HostProcess& process : below) {
    EXPECT_TRUE(WaitFor(kEndedWithIt, [&] { return !testing::ProcessAlive(process.pid); }))
        << process.command << " (" << process.pid << ") runs on after the launcher was killed";
  }
  for (const testing::HostProcess& process : below) kill(process.pid, SIGKILL);
  // A kill leaves the launcher's lock file: stale now that its process has gone, and removed.
  testing::RemoveLockFilesOf({launcher.pid()});
}

}  // namespace
}  // namespace varlisk
