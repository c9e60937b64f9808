// The launcher in a real terminal, ended by a terminate or hang-up while the batch of two
// receives runs through the real command interpreter stand-in: the transfer and the interpreter
// end with it, the second transfer never starts, the launcher ends by that signal, and the
// terminal is as it was found.

#include <gtest/gtest.h>

#include <signal.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/process/ending_signals.h"
#include "tests/support/process/host_processes.h"
#include "tests/support/process/program_run.h"
#include "tests/support/process/recording_program.h"
#include "tests/support/serial/serial_pty.h"
#include "tests/support/terminal/tmux_pane.h"

namespace varlisk {
namespace {

namespace fs = std::filesystem;
using testing::WaitFor;

using varlisk::testing::EndingSignalCase;

class LauncherSignalInTmux : public testing::TmuxProgramTest,
                             public ::testing::WithParamInterface<EndingSignalCase> {
 protected:
  testing::PtyPair pty_;
};

TEST_P(LauncherSignalInTmux, EverythingEndsAndTheTerminalIsBack) {
  const EndingSignalCase& c = GetParam();
  if (!pty_.ok()) GTEST_SKIP() << "no pseudo-terminal to stand in for COM1";
  const fs::path starts = dir() / "starts";
  // Records its start, its number and its parent's (the interpreter), then waits as a long
  // transfer does; exec keeps the number.
  testing::WriteFile(dir() / "JMODEM", "#!/bin/sh\n" + std::string(c.trap) + "\necho \"$2 $$ " +
                                           "$PPID\" >> '" + starts.string() + "'\nexec sleep 30\n");
  fs::permissions(dir() / "JMODEM", fs::perms::owner_all);
  testing::WriteFile(dir() / "VARLISK.DAT", "1\r\n9600\r\nIN\\\r\nUP\\\r\nFALSE\r\n");
  // No COMSPEC: the launcher runs the interpreter stand-in built beside it.
  StartScript(NotedRun("unset COMSPEC && VARLISK_COM1='" + pty_.slaveName() +
                       "' VARLISK_COM2=none sh -c 'echo $$ > pid; exec \"$0\"' '" +
                       program_.string() + "'"));

  ASSERT_NO_FATAL_FAILURE(EnterTwoDownloads("ONE.ZIP", "TWO.ZIP"));
  Keys("2 Enter");
  ASSERT_TRUE(WaitFor([&] { return testing::ReadRecord(starts).size() == 1; })) << Pane();
  const std::string first = testing::ReadRecord(starts)[0];
  int transfer = 0;
  int interpreter = 0;
  ASSERT_EQ(std::sscanf(first.c_str(), "%*s %d %d", &transfer, &interpreter), 2) << first;
  EXPECT_EQ(first.substr(0, first.find(' ')), "IN\\ONE.ZIP");

  kill(std::stoi(testing::ReadWholeFile(dir() / "pid")), c.signalNumber);
  ASSERT_TRUE(WaitFor([&] {
    return fs::exists(dir() / "after") && fs::file_size(dir() / "after") > 0;
  })) << Pane();
  // The shell reports an end by signal n as 128 + n.
  EXPECT_EQ(testing::ReadWholeFile(dir() / "rc"), std::to_string(128 + c.signalNumber) + "\n");
  EXPECT_EQ(testing::ReadWholeFile(dir() / "before"), testing::ReadWholeFile(dir() / "after"));
  EXPECT_FALSE(testing::ProcessAlive(transfer)) << "the transfer runs on";
  EXPECT_FALSE(testing::ProcessAlive(interpreter)) << "the interpreter runs on";
  EXPECT_EQ(testing::ReadRecord(starts), std::vector<std::string>{first});
}

INSTANTIATE_TEST_SUITE_P(Signals, LauncherSignalInTmux,
                         ::testing::ValuesIn(varlisk::testing::kEndingSignalCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace varlisk
