// The launcher in a real terminal stopped by job control (SIGTSTP, as Control-Z in a shell sends
// it) and continued: while stopped the terminal and the line are as they were found and the
// user's screen is back; once continued, keys are raw again (a menu key needs no Enter) and the
// whole screen is drawn again over whatever the shell wrote meanwhile. A transfer running at the
// time stops and continues with it.

#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
#include <string>

#include "tests/support/launcher/launcher_pane.h"
#include "tests/support/process/recording_program.h"

namespace varlisk {
namespace {

namespace fs = std::filesystem;
using testing::ProcessState;
using testing::WaitFor;

constexpr const char* kSettings = "1\r\n9600\r\nIN\\\r\nUP\\\r\nFALSE\r\n";

// The launcher as a job-control shell runs a foreground job: a process group of its own that
// owns the terminal. (The pane's own group has no parent in the session: the kernel never stops
// it by SIGTSTP, since no shell could continue it.)
class StoppedLauncher : public testing::LauncherPaneTest {
 protected:
  void StartAsJob() {
    testing::WriteFile(dir() / "job",
                       "#!/usr/bin/perl\nuse POSIX;\n$SIG{TTOU} = 'IGNORE';\nsetpgid(0, 0);\n"
                       "tcsetpgrp(0, getpid());\n$SIG{TTOU} = 'DEFAULT';\nexec @ARGV;\n");
    fs::permissions(dir() / "job", fs::perms::owner_all);
    Start(kSettings, "", "exec '" + (dir() / "job").string() + "'");
  }
};

TEST_F(StoppedLauncher, GivesTerminalAndLineBackAndTakesThemAgainOnContinue) {
  StartAsJob();
  ASSERT_TRUE(PaneShows("Press Selection")) << Pane();
  ASSERT_TRUE(LineTaken());
  const std::string rawTerminal = TerminalNow();
  const std::string rawLine = LineNow();
  const int launcher = LauncherPid();

  ASSERT_EQ(kill(launcher, SIGTSTP), 0);
  ASSERT_TRUE(WaitFor([&] { return ProcessState(launcher) == 'T'; })) << "it did not stop";
  EXPECT_EQ(TerminalNow(), TerminalBefore());
  EXPECT_EQ(LineNow(), lineBefore_);
  ASSERT_TRUE(WaitFor([&] { return Pane().find("Press Selection") == std::string::npos; }))
      << "the user's screen is not back: " << Pane();
  // The shell writes on the terminal meanwhile.
  testing::CommandOutput("printf 'WRITTEN BY THE SHELL' > '" + PaneTty() + "'");
  ASSERT_TRUE(PaneShows("WRITTEN BY THE SHELL")) << Pane();

  ASSERT_EQ(kill(launcher, SIGCONT), 0);
  ASSERT_TRUE(PaneShows("Press Selection")) << Pane();
  ASSERT_TRUE(WaitFor([&] { return Pane().find("WRITTEN BY") == std::string::npos; })) << Pane();
  EXPECT_NE(Pane().find("Initializing Comport 1 At 9600 Baud"), std::string::npos) << Pane();
  EXPECT_EQ(TerminalNow(), rawTerminal);
  EXPECT_EQ(LineNow(), rawLine);
  // A raw key: 3 ends the program at once, without Enter.
  Keys("3");
  ASSERT_TRUE(WaitFor([&] { return Ended(); })) << Pane();
  EXPECT_EQ(ExitStatus(), "0\n");
  EXPECT_EQ(TerminalAfter(), TerminalBefore());
}

TEST_F(StoppedLauncher, ARunningTransferStopsAndContinuesWithIt) {
  // A transfer that notes its number and runs until the test lets it end.
  testing::WriteScript(dir() / "JMODEM", "echo $$ > transfer\nwhile [ ! -e '" +
                                             (dir() / "go").string() +
                                             "' ]; do sleep 0.05; done\n");
  StartAsJob();
  int transfer = 0;
  ASSERT_NO_FATAL_FAILURE(SendToANotingTransfer(transfer));
  const int launcher = LauncherPid();

  ASSERT_EQ(kill(launcher, SIGTSTP), 0);
  EXPECT_TRUE(WaitFor([&] { return ProcessState(launcher) == 'T'; })) << "the launcher runs on";
  EXPECT_TRUE(WaitFor([&] { return ProcessState(transfer) == 'T'; })) << "the transfer runs on";
  ASSERT_EQ(kill(launcher, SIGCONT), 0);
  EXPECT_TRUE(WaitFor([&] { return ProcessState(transfer) != 'T'; })) << "the transfer stays";
  EXPECT_TRUE(WaitFor([&] { return ProcessState(launcher) != 'T'; }));

  testing::WriteFile(dir() / "go", "");
  ASSERT_TRUE(WaitFor([&] { return Ended(); })) << Pane();
  EXPECT_EQ(ExitStatus(), "0\n");
  EXPECT_EQ(TerminalAfter(), TerminalBefore());
  EXPECT_EQ(LineNow(), lineBefore_);
}

}  // namespace
}  // namespace varlisk
