// varlisk-command ended by a terminate or hang-up while a batch file's program runs: the program
// ends with it (killed after the grace when it ignores the signal), no further line runs, and the
// interpreter itself ends by the same signal.

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <csignal>
#include <string>
#include <vector>

#include "tests/support/process/ending_signals.h"
#include "tests/support/process/host_processes.h"
#include "tests/support/process/program_run.h"
#include "tests/support/process/recording_program.h"
#include "tests/support/terminal/tmux_pane.h"

namespace varlisk::command {
namespace {

namespace fs = std::filesystem;

using varlisk::testing::EndingSignalCase;

class InterpreterSignalTest : public ::testing::TestWithParam<EndingSignalCase> {};

TEST_P(InterpreterSignalTest, TheProgramEndsAndNoFurtherLineRuns) {
  const EndingSignalCase& c = GetParam();
  const fs::path interpreter = varlisk::testing::BuiltProgram("launcher/varlisk-command");
  if (interpreter.empty()) GTEST_SKIP() << "varlisk-command is not built";
  varlisk::testing::TempFolder folder;
  const fs::path starts = folder / "starts";
  // Records its start and its number, then waits as a long transfer does (exec keeps the number).
  varlisk::testing::WriteScript(folder / "JMODEM", std::string(c.trap) + "\necho \"$2 $$\" >> '" +
                                                       starts.string() + "'\nexec sleep 30\n");
  varlisk::testing::WriteFile(folder / "VARGET.BAT", "JMODEM R1 IN\\ONE\r\nJMODEM R1 IN\\TWO\r\n");

  varlisk::testing::ProgramStart start;
  start.program = interpreter;
  start.arguments = {"/C", "VARGET.BAT"};
  start.folder = folder.path();
  varlisk::testing::RunningProgram run(start);
  ASSERT_TRUE(run.started());
  ASSERT_TRUE(
      varlisk::testing::WaitFor([&] { return varlisk::testing::ReadRecord(starts).size() == 1; }));
  const std::string first = varlisk::testing::ReadRecord(starts)[0];
  const int transfer = std::stoi(first.substr(first.find(' ') + 1));

  kill(run.pid(), c.signalNumber);
  const std::optional<int> status = run.Wait();
  ASSERT_TRUE(status.has_value()) << "the interpreter still runs";
  EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == c.signalNumber) << *status;
  EXPECT_FALSE(varlisk::testing::ProcessAlive(transfer)) << "the transfer program runs on";
  EXPECT_EQ(varlisk::testing::ReadRecord(starts), std::vector<std::string>{first});
}

// The interpreter ignores a broken pipe for its own writes only: its program gets the default
// action back, as from any shell.
TEST(InterpreterSignals, ItsProgramGetsTheBrokenPipeSignalAtItsDefault) {
  const fs::path interpreter = varlisk::testing::BuiltProgram("launcher/varlisk-command");
  if (interpreter.empty()) GTEST_SKIP() << "varlisk-command is not built";
  varlisk::testing::TempFolder folder;
  varlisk::testing::WriteScript(folder / "JMODEM", "grep '^SigIgn' /proc/$$/status > ignored\n");
  varlisk::testing::ProgramStart start;
  start.program = interpreter;
  start.arguments = {"/C", "JMODEM"};
  start.folder = folder.path();
  varlisk::testing::RunningProgram run(start);
  ASSERT_TRUE(run.started());
  const std::optional<int> status = run.Wait();
  ASSERT_TRUE(status.has_value());
  const std::string line = varlisk::testing::ReadWholeFile(folder / "ignored");
  ASSERT_EQ(line.rfind("SigIgn:", 0), 0u) << line;
  const unsigned long long ignored = std::stoull(line.substr(7), nullptr, 16);
  EXPECT_EQ(ignored & (1ull << (SIGPIPE - 1)), 0u) << line;
}

INSTANTIATE_TEST_SUITE_P(Signals, InterpreterSignalTest,
                         ::testing::ValuesIn(varlisk::testing::kEndingSignalCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace varlisk::command
