// The port is ours alone, with the real programs on one socat null modem: a second launcher at its
// menu takes no byte of a transfer the first one runs, and a launcher started on a port that
// picocom or minicom holds leaves every byte to them.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include "platform/host/serial/device_holder.h"
#include "tests/support/process/host_processes.h"
#include "tests/support/process/host_programs.h"
#include "tests/support/process/program_run.h"
#include "tests/support/process/recording_program.h"
#include "tests/support/serial/serial_pty.h"
#include "tests/support/terminal/tmux_pane.h"

namespace varlisk {
namespace {

namespace fs = std::filesystem;
using testing::ReadWholeFile;
using testing::WaitFor;
using testing::WriteFile;

// Generous: under the sanitizers a launcher start and a ZMODEM handshake each take a while.
constexpr double kSeconds = 60;

class PortLockInTmux : public testing::TmuxProgramTest {
 protected:
  void SetUp() override {
    testing::TmuxProgramTest::SetUp();
    if (IsSkipped()) return;
    ASSERT_TRUE(testing::ProgramOnPath("socat")) << "socat is missing: run scripts/ensure-packages";
    line_.emplace(dir(), "com1-" + std::to_string(getpid()), "far-end");
    ASSERT_TRUE(line_->ok());
  }
  const testing::NullModem& line() const { return *line_; }

  // The built launcher in the pane "test", at its menu on the local end, with a recording
  // interpreter (nothing it is asked to run moves a byte).
  void StartLauncherAtItsMenu(const std::string& startedBy = "") {
    const fs::path folder = dir() / "menu";
    fs::create_directories(folder);
    WriteFile(folder / "VARLISK.DAT", "1\r\n57600\r\nIN\\\r\nUP\\\r\nTRUE\r\n");
    testing::WriteRecordingProgram(folder / "comspec", testing::RecordingProgram("comspec"),
                                   folder / "runs");
    StartScript("cd '" + folder.string() + "' && COMSPEC='" + (folder / "comspec").string() +
                "' VARLISK_COM1='" + line().local().string() + "' VARLISK_COM2=none " + startedBy +
                " '" + program_.string() + "'; sleep 60");
    ASSERT_TRUE(PaneShows("Press Selection (1, 2, 3) to Begin Jmodem Transfer", kSeconds))
        << Pane();
  }
  // The UUCP lock file of a device, as minicom and the launcher name it.
  static fs::path LockFileOf(const std::string& device) {
    const std::string below = device.substr(std::string("/dev/").size());
    std::string name = below;
    std::replace(name.begin(), name.end(), '/', '_');
    const fs::path folder = fs::exists("/var/lock") ? "/var/lock" : "/run/lock";
    return folder / ("LCK.." + name);
  }
  // minicom in the pane "holder" ends, its lock file with it: one left by a minicom that had no
  // time to remove it names a process that has gone, and is removed here.
  void EndMinicom(const std::string& named) {
    Tmux("kill-session -t holder");
    const std::string name = fs::path(named).filename().string();
    for (const char* folder : {"/var/lock", "/run/lock"}) {
      const fs::path lockFile = fs::path(folder) / ("LCK.." + name);
      const int pid = host::LockFileProcess(lockFile.string());
      if (pid <= 0 || pid == getpid()) continue;
      WaitFor(kSeconds, [&] { return !testing::ProcessAlive(pid); });
      if (host::LockFileProcess(lockFile.string()) == pid) fs::remove(lockFile);
    }
  }
  // Waits until the named program holds the local end.
  bool HeldBy(const std::string& program) {
    return WaitFor(kSeconds,
                   [&] { return host::ForeignHolder(line().local().string()).program == program; });
  }
  // The local end's rate as the host has it: what the launcher sets (57600) once it has the port.
  std::string Rate() {
    return testing::CommandOutput("stty -F '" + line().local().string() + "' speed 2>&1");
  }
  // Numbered rows of text, as a BBS would show them.
  static std::string FarEndRow(int row) {
    return "ROW " + std::to_string(10 + row) + " THE QUICK BROWN FOX JUMPS OVER THE LAZY DOG";
  }
  static constexpr int kRows = 12;
  static std::string FarEndText() {
    std::string text;
    for (int row = 0; row < kRows; ++row) text += FarEndRow(row) + "\r\n";
    return text;
  }
  // Row by row, a moment apart, so that every reader of the port has a chance at each.
  void WriteAtFarEnd() {
    std::ofstream farEnd(line().far(), std::ios::binary);
    for (int row = 0; row < kRows; ++row) {
      farEnd << FarEndRow(row) << "\r\n" << std::flush;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }

 private:
  std::optional<testing::NullModem> line_;
};

// The first launcher receives a file through the installed JMODEM stand-in and rz while a second
// one sits at its menu on the same port.
TEST_F(PortLockInTmux, ASecondLauncherAtItsMenuTakesNoByteOfATransfer) {
  for (const char* program : {"sz", "rz", "cmake"}) {
    ASSERT_TRUE(testing::ProgramOnPath(program))
        << program << " is missing: run scripts/ensure-packages";
  }
  const fs::path bin = testing::InstallBuild(dir() / "prefix");
  ASSERT_FALSE(bin.empty()) << "the build could not be installed (run through ctest)";
  const fs::path work = dir() / "work";
  fs::create_directories(work / "IN");
  fs::create_directories(dir() / "far");
  WriteFile(work / "VARLISK.DAT", "1\r\n57600\r\nIN\\\r\nUP\\\r\nFALSE\r\n");
  WriteFile(dir() / "keys", "2BIG.BIN\r2\r");
  const std::string bytes = testing::TransferPattern(400000, 5);
  WriteFile(dir() / "far" / "BIG.BIN", bytes);
  const char* path = std::getenv("PATH");
  testing::Child first({.arguments = {(bin / "varlisk").string()},
                        .folder = work,
                        .input = dir() / "keys",
                        .output = dir() / "screen",
                        .errors = dir() / "first.err",
                        .environment = {{"PATH", bin.string() + ":" + (path ? path : "/bin")},
                                        {"COMSPEC", std::nullopt},
                                        {"VARLISK_COM1", line().local().string()},
                                        {"VARLISK_COM2", "none"}}});
  ASSERT_TRUE(HeldBy("varlisk")) << ReadWholeFile(dir() / "first.err");

  StartLauncherAtItsMenu();
  if (HasFatalFailure()) return;
  // Through socat's pipes, so that sz's flush of the line as it ends cannot discard its own last
  // bytes.
  testing::Child farEnd({.arguments = {"socat", "OPEN:" + line().far().string() + ",raw,echo=0",
                                       "EXEC:sz --binary BIG.BIN"},
                         .folder = dir() / "far",
                         .errors = dir() / "far.err"});
  EXPECT_EQ(first.Wait(kSeconds), 0) << ReadWholeFile(dir() / "first.err");
  EXPECT_EQ(farEnd.Wait(kSeconds), 0) << ReadWholeFile(dir() / "far.err");
  EXPECT_TRUE(ReadWholeFile(work / "IN" / "BIG.BIN") == bytes)
      << "received " << ReadWholeFile(work / "IN" / "BIG.BIN").size() << " of " << bytes.size()
      << " bytes\n"
      << ReadWholeFile(dir() / "first.err") << ReadWholeFile(dir() / "far.err");
  EXPECT_NE(Pane().find("Press Selection"), std::string::npos) << Pane();
}

TEST_F(PortLockInTmux, ALauncherLeavesPicocomsPortToIt) {
  if (!testing::ProgramOnPath("picocom")) GTEST_SKIP() << "picocom is not installed";
  testing::PtyPair picocomTerminal;
  ASSERT_TRUE(picocomTerminal.ok());
  testing::Child picocom({.arguments = {"picocom", "-q", line().local().string()},
                          .input = picocomTerminal.slaveName(),
                          .output = picocomTerminal.slaveName()});
  ASSERT_TRUE(HeldBy("picocom"));

  StartLauncherAtItsMenu();
  if (HasFatalFailure()) return;
  WriteAtFarEnd();
  const std::string text = FarEndText();
  EXPECT_EQ(picocomTerminal.Read(text.size(), 5000), text);
  EXPECT_EQ(Rate(), "9600\n") << "the launcher changed picocom's line";
}

TEST_F(PortLockInTmux, ALauncherLeavesMinicomsPortToIt) {
  if (!testing::ProgramOnPath("minicom")) GTEST_SKIP() << "minicom is not installed";
  fs::create_directories(dir() / "home");
  Tmux("new-session -d -s holder -x 80 -y 24 \"HOME='" + (dir() / "home").string() +
       "' TERM=xterm-256color minicom -D '" + line().local().string() + "'\"");
  ASSERT_TRUE(HeldBy("minicom"));

  StartLauncherAtItsMenu();
  if (HasFatalFailure()) return;
  WriteAtFarEnd();
  const std::string last = FarEndRow(kRows - 1);
  EXPECT_TRUE(WaitFor(
      kSeconds, [&] { return Tmux("capture-pane -p -t holder").find(last) != std::string::npos; }));
  const std::string pane = Tmux("capture-pane -p -t holder");
  for (int row = 0; row < kRows; ++row) {
    EXPECT_NE(pane.find(FarEndRow(row)), std::string::npos) << FarEndRow(row) << "\n" << pane;
  }
  EndMinicom(line().local().string());
}

// The other way round: minicom, which honours lock files only, stays off a port the launcher
// holds, named as the device itself or through the link the launcher was given.
TEST_F(PortLockInTmux, MinicomLeavesALaunchersPortToIt) {
  if (!testing::ProgramOnPath("minicom")) GTEST_SKIP() << "minicom is not installed";
  StartLauncherAtItsMenu();
  if (HasFatalFailure()) return;
  ASSERT_TRUE(HeldBy("varlisk"));
  const std::string device = fs::canonical(line().local()).string();
  const fs::path lockFile = LockFileOf(device);
  ASSERT_TRUE(fs::exists(lockFile)) << lockFile;
  fs::create_directories(dir() / "home");
  Tmux("new-session -d -s holder -x 80 -y 24 \"HOME='" + (dir() / "home").string() +
       "' TERM=xterm-256color minicom -D '" + device + "'; sleep 60\"");
  EXPECT_TRUE(WaitFor(kSeconds, [&] {
    return Tmux("capture-pane -p -t holder").find("is locked") != std::string::npos;
  })) << Tmux("capture-pane -p -t holder");
  EXPECT_EQ(host::ForeignHolder(line().local().string()).program, "varlisk");
  // The launcher's lock file goes with it.
  Keys("3");
  EXPECT_TRUE(WaitFor(kSeconds, [&] { return !fs::exists(lockFile); }));
  // Where minicom took the port after all, what it left is gone.
  EndMinicom(device);
}

// Started under the holder's lock (as from a communications program's menu): the holder is an
// ancestor, and the launcher shares its line.
TEST_F(PortLockInTmux, ALauncherStartedByTheHolderSharesItsPort) {
  if (!testing::ProgramOnPath("flock")) GTEST_SKIP() << "flock is not installed";
  StartLauncherAtItsMenu("flock -n '" + line().local().string() + "'");
  if (HasFatalFailure()) return;
  EXPECT_EQ(host::ForeignHolder(line().local().string()).program, "flock");
  EXPECT_TRUE(WaitFor(kSeconds, [&] { return Rate() == "57600\n"; })) << Rate();
}

}  // namespace
}  // namespace varlisk
