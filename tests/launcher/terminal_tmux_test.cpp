// The launcher in a real terminal (a tmux pane): with no VARLISK.DAT the report is shown, the
// program waits for a key, ends with exit code 0, the terminal's modes are as before and the
// report is still readable on the user's screen afterwards.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include <signal.h>
#include <unistd.h>

#include "tests/support/process/recording_program.h"
#include "tests/support/terminal/tmux_pane.h"

namespace varlisk {
namespace {

namespace fs = std::filesystem;
using testing::WaitFor;

using TmuxTerminal = testing::TmuxProgramTest;

TEST_F(TmuxTerminal, MissingSettingsFileReportWaitsForAKeyAndGivesTheTerminalBack) {
  const fs::path dir = folder_.path();
  StartScript(NotedRun("'" + program_.string() + "'"), 90, 30);
  const std::string report = "File not found in module VARLISK  at address ";
  ASSERT_TRUE(WaitFor([&] {
    return Pane().find("Hit any key to return to system") != std::string::npos;
  })) << Pane();
  EXPECT_NE(Pane().find(report), std::string::npos);
  // Still waiting: no key yet.
  std::this_thread::sleep_for(std::chrono::milliseconds(700));
  EXPECT_FALSE(fs::exists(dir / "rc"));
  Tmux("send-keys -t test x");
  ASSERT_TRUE(
      WaitFor([&] { return fs::exists(dir / "after") && fs::file_size(dir / "after") > 0; }));
  EXPECT_EQ(testing::ReadWholeFile(dir / "rc"), "0\n");
  EXPECT_EQ(testing::ReadWholeFile(dir / "before"), testing::ReadWholeFile(dir / "after"));
  // The user's screen is back, with the report line written on it.
  const std::string pane = Pane();
  EXPECT_NE(pane.find(report), std::string::npos) << pane;
  EXPECT_EQ(pane.find("Hit any key"), std::string::npos) << pane;
}

TEST_F(TmuxTerminal, TerminatedWhileWaitingStillGivesTheTerminalBack) {
  const fs::path dir = folder_.path();
  StartScript(NotedRun("'" + program_.string() + "'"), 90, 30);
  ASSERT_TRUE(WaitFor([&] { return Pane().find("Hit any key") != std::string::npos; })) << Pane();
  // The launcher is the pane shell's only child.
  const std::string shell = Tmux("display-message -p -t test '#{pane_pid}'");
  const std::string launcher =
      testing::CommandOutput("pgrep -P " + std::to_string(std::stoi(shell)));
  ASSERT_FALSE(launcher.empty());
  ASSERT_EQ(kill(std::stoi(launcher), SIGTERM), 0);
  ASSERT_TRUE(
      WaitFor([&] { return fs::exists(dir / "after") && fs::file_size(dir / "after") > 0; }));
  EXPECT_EQ(testing::ReadWholeFile(dir / "rc"),
            "143\n");  // ended by the signal, as without our handler
  EXPECT_EQ(testing::ReadWholeFile(dir / "before"), testing::ReadWholeFile(dir / "after"));
  EXPECT_EQ(Pane().find("Hit any key"), std::string::npos);
}

}  // namespace
}  // namespace varlisk
