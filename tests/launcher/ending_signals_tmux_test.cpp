// The launcher in a real terminal ended by any signal whose default action ends a process: it
// ends by that signal, as it would have without handling it, and the terminal and the serial
// line are as they were found. A limit the kernel enforces (file size) ends it the same way
// before the batch file runs; a reader of its output that has gone ends nothing by SIGPIPE.

#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
#include <string>

#include "tests/support/launcher/launcher_pane.h"
#include "tests/support/process/host_processes.h"
#include "tests/support/process/program_run.h"
#include "tests/support/process/recording_program.h"

namespace varlisk {
namespace {

namespace fs = std::filesystem;
using testing::WaitFor;

constexpr const char* kSettings = "1\r\n9600\r\nIN\\\r\nUP\\\r\nFALSE\r\n";

struct SignalCase {
  const char* name;
  int signalNumber;
};

void PrintTo(const SignalCase& c, std::ostream* os) {
  *os << c.name;
}

class EndingSignalAtTheMenu : public testing::LauncherPaneTest,
                              public ::testing::WithParamInterface<SignalCase> {};

TEST_P(EndingSignalAtTheMenu, EndsByItWithTerminalAndLineBack) {
  const int signalNumber = GetParam().signalNumber;
  Start(kSettings);
  ASSERT_TRUE(PaneShows("Press Selection")) << Pane();
  ASSERT_TRUE(LineTaken()) << "the line was never set up";
  ASSERT_EQ(kill(LauncherPid(), signalNumber), 0);
  ASSERT_TRUE(WaitFor([&] { return Ended(); })) << Pane();
  // The shell reports an end by signal n as 128 + n.
  EXPECT_EQ(ExitStatus(), std::to_string(128 + signalNumber) + "\n");
  EXPECT_EQ(TerminalAfter(), TerminalBefore());
  EXPECT_EQ(LineNow(), lineBefore_);
  EXPECT_EQ(Pane().find("Press Selection"), std::string::npos) << "the user's screen is not back";
}

INSTANTIATE_TEST_SUITE_P(
    Signals, EndingSignalAtTheMenu,
    ::testing::Values(SignalCase{"User1", SIGUSR1}, SignalCase{"User2", SIGUSR2},
                      SignalCase{"Alarm", SIGALRM}, SignalCase{"VirtualAlarm", SIGVTALRM},
                      SignalCase{"Profiling", SIGPROF}, SignalCase{"CpuLimit", SIGXCPU},
                      SignalCase{"FileSizeLimit", SIGXFSZ}, SignalCase{"Poll", SIGIO},
                      SignalCase{"BadSystemCall", SIGSYS}, SignalCase{"Trap", SIGTRAP},
                      SignalCase{"Power", SIGPWR}, SignalCase{"StackFault", SIGSTKFLT},
                      SignalCase{"RealTime", SIGRTMIN + 1}),
    [](const auto& info) { return std::string(info.param.name); });

class FaultSignalDuringATransfer : public testing::LauncherPaneTest,
                                   public ::testing::WithParamInterface<SignalCase> {};

TEST_P(FaultSignalDuringATransfer, EndsTheTransferAndGivesTheTerminalBack) {
  // Notes its number, then waits as a long transfer does; exec keeps the number.
  testing::WriteScript(dir() / "JMODEM", "echo $$ > transfer\nexec sleep 30\n");
  Start(kSettings);
  int transfer = 0;
  ASSERT_NO_FATAL_FAILURE(SendToANotingTransfer(transfer));
  ASSERT_EQ(kill(LauncherPid(), GetParam().signalNumber), 0);
  ASSERT_TRUE(WaitFor(10, [&] { return Ended(); })) << "the launcher runs on: " << Pane();
  // By the signal, or by a sanitizer's report of it: never as if nothing had happened.
  EXPECT_NE(ExitStatus(), "0\n");
  EXPECT_FALSE(testing::ProcessAlive(transfer)) << "the transfer runs on";
  EXPECT_EQ(TerminalAfter(), TerminalBefore());
  EXPECT_EQ(LineNow(), lineBefore_);
}

INSTANTIATE_TEST_SUITE_P(Signals, FaultSignalDuringATransfer,
                         ::testing::Values(SignalCase{"Segmentation", SIGSEGV},
                                           SignalCase{"Abort", SIGABRT}, SignalCase{"Bus", SIGBUS},
                                           SignalCase{"FloatingPoint", SIGFPE},
                                           SignalCase{"IllegalInstruction", SIGILL}),
                         [](const auto& info) { return std::string(info.param.name); });

using IgnoredAtStart = testing::LauncherPaneTest;

TEST_F(IgnoredAtStart, ASignalIgnoredByTheStarterStaysIgnored) {
  // As nohup leaves a hang-up: whoever started the program chose that it must not end it.
  Start(kSettings, "", "trap \"\" USR1; exec");
  ASSERT_TRUE(PaneShows("Press Selection")) << Pane();
  ASSERT_EQ(kill(LauncherPid(), SIGUSR1), 0);
  Keys("3");
  ASSERT_TRUE(WaitFor([&] { return Ended(); })) << Pane();
  EXPECT_EQ(ExitStatus(), "0\n");
  EXPECT_EQ(TerminalAfter(), TerminalBefore());
}

using KernelLimits = testing::LauncherPaneTest;

TEST_F(KernelLimits, AFileSizeLimitEndsTheRunBeforeTheBatchRuns) {
  Start(kSettings, "", "ulimit -f 0; exec");
  ASSERT_TRUE(PaneShows("Press Selection")) << Pane();
  Keys("2");
  ASSERT_TRUE(PaneShows("Enter The Name Of The First Download:")) << Pane();
  Keys("ONE.ZIP Enter");
  ASSERT_TRUE(WaitFor([&] { return Ended(); })) << Pane();
  EXPECT_EQ(ExitStatus(), std::to_string(128 + SIGXFSZ) + "\n");
  EXPECT_EQ(TerminalAfter(), TerminalBefore());
  EXPECT_EQ(LineNow(), lineBefore_);
  // The batch file could not be written: nothing of it ran.
  EXPECT_TRUE(testing::ReadRecord(dir() / "runs").empty());
}

using ClosedOutput = testing::LauncherPaneTest;

TEST_F(ClosedOutput, AReaderThatHasGoneEndsNothingBySigpipe) {
  // The launcher's own status goes to "inner"; its output goes to a reader that leaves at once.
  Start(kSettings, "", "\"$0\"; echo $? > inner; :", " | (touch gone)");
  ASSERT_TRUE(LineTaken()) << "the line was never set up";
  ASSERT_TRUE(WaitFor([&] { return fs::exists(dir() / "gone"); }));
  // The pipe's reader has ended by the time its shell does; the keys are read from the pane.
  Keys("1");
  Keys("NAME C-c");
  ASSERT_TRUE(WaitFor([&] { return Ended(); })) << Pane();
  EXPECT_EQ(testing::ReadWholeFile(dir() / "inner"), "0\n");
  EXPECT_EQ(TerminalAfter(), TerminalBefore());
  EXPECT_EQ(LineNow(), lineBefore_);
  EXPECT_TRUE(testing::ReadRecord(dir() / "runs").empty());
}

}  // namespace
}  // namespace varlisk
