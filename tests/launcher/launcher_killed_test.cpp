// The installed launcher killed outright (SIGKILL, which it cannot catch) in the middle of a
// receive from plain sz on a socat null modem: the interpreter, JMODEM and rz under it end with
// it, instead of running on orphaned on a line whose owner has gone.

#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/host/serial/device_holder.h"
#include "platform/host/serial/line_claim.h"
#include "tests/support/process/host_programs.h"
#include "tests/support/process/installed_program_test.h"
#include "tests/support/process/program_run.h"
#include "tests/support/process/recording_program.h"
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

struct Process {
  int pid;
  std::string command;
};

// Every process below root, with its command name.
std::vector<Process> Descendants(int root) {
  std::multimap<int, Process> children;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string stat = ReadWholeFile(entry.path() / "stat");
    const size_t open = stat.find('(');
    const size_t close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    std::istringstream rest(stat.substr(close + 1));
    char state = 0;
    int parent = 0;
    if (!(rest >> state >> parent) || state == 'Z') continue;
    children.insert({parent, Process{std::stoi(name), stat.substr(open + 1, close - open - 1)}});
  }
  std::vector<Process> found;
  std::vector<int> next = {root};
  while (!next.empty()) {
    const int parent = next.back();
    next.pop_back();
    for (auto [at, end] = children.equal_range(parent); at != end; ++at) {
      found.push_back(at->second);
      next.push_back(at->second.pid);
    }
  }
  return found;
}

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
  std::vector<Process> below;
  ASSERT_TRUE(WaitFor(kSeconds, [&] {
    below = Descendants(launcher.pid());
    return below.size() >= 3 && below.back().command == "rz" &&
           ReadWholeFile(dir / "launcher.err").find("Bytes received") != std::string::npos;
  })) << ReadWholeFile(dir / "launcher.err");
  ASSERT_EQ(killpg(farEnd.pid(), SIGSTOP), 0);
  std::set<std::string> commands;
  for (const Process& process : below) commands.insert(process.command);
  EXPECT_EQ(commands, (std::set<std::string>{"varlisk-command", "JMODEM", "rz"}));

  ASSERT_EQ(kill(launcher.pid(), SIGKILL), 0);
  for (const Process& process : below) {
    EXPECT_TRUE(WaitFor(kEndedWithIt, [&] { return !testing::ProcessAlive(process.pid); }))
        << process.command << " (" << process.pid << ") runs on after the launcher was killed";
  }
  for (const Process& process : below) kill(process.pid, SIGKILL);
  // A kill leaves the launcher's lock file: stale now that its process has gone, and removed.
  const std::string lockName = "LCK.." + host::LockFileName(line.local().string(), true);
  for (const char* lockFolder : {"/var/lock", "/run/lock"}) {
    const fs::path lockFile = fs::path(lockFolder) / lockName;
    if (host::LockFileProcess(lockFile.string()) == launcher.pid()) fs::remove(lockFile);
  }
}

}  // namespace
}  // namespace varlisk
