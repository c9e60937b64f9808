// The launcher, as built and as a copy in a folder of its own, finds the command interpreter
// stand-in beside itself or else on PATH (COMSPEC not set); with neither, the send ends with the
// failure report.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/process/program_run.h"
#include "tests/support/process/recording_program.h"
#include "tests/support/serial/serial_pty.h"
#include "tests/support/terminal/tmux_pane.h"

namespace varlisk {
namespace {

namespace fs = std::filesystem;

struct LookupCase {
  const char* name;
  bool copied;         // run a copy of the launcher, alone in its folder
  bool standInOnPath;  // a folder on PATH holds the stand-in
  bool transferRuns;   // otherwise the failure report
};

void PrintTo(const LookupCase& c, std::ostream* os) {
  *os << c.name;
}

const LookupCase kLookupCases[] = {
    {"BesideTheBuiltLauncher", false, false, true},
    {"CopiedWithTheStandInOnPath", true, true, true},
    {"CopiedWithoutAStandIn", true, false, false},
};

class InterpreterLookupTest : public ::testing::TestWithParam<LookupCase> {};

TEST_P(InterpreterLookupTest, ASendRunsTheTransferOrReportsTheFailure) {
  const LookupCase& c = GetParam();
  const fs::path launcher = testing::BuiltProgram("launcher/varlisk");
  const fs::path standIn = testing::BuiltProgram("launcher/varlisk-command");
  if (launcher.empty() || standIn.empty()) GTEST_SKIP() << "the programs are not built";
  testing::PtyPair pty;
  if (!pty.ok()) GTEST_SKIP() << "no pseudo-terminal to stand in for COM1";
  testing::TempFolder folder;
  const fs::path work = folder / "work";
  fs::create_directories(work);
  fs::create_directories(folder / "copy");
  fs::create_directories(folder / "bin");
  testing::WriteFile(work / "VARLISK.DAT", "1\r\n9600\r\nDOWN\\\r\nUP\\\r\nTRUE\r\n");
  testing::WriteRecordingProgram(work / "JMODEM", testing::RecordingProgram("jmodem"),
                                 folder / "runs");
  fs::path program = launcher;
  if (c.copied) {
    program = folder / "copy" / "varlisk";
    fs::copy_file(launcher, program);
  }
  if (c.standInOnPath) fs::create_symlink(standIn, folder / "bin" / "varlisk-command");

  testing::ProgramStart start;
  start.program = program;
  start.folder = work;
  start.environment = {{"COMSPEC", std::nullopt},
                       {"PATH", (folder / "bin").string() + ":/usr/bin:/bin"},
                       {"VARLISK_COM1", pty.slaveName()},
                       {"VARLISK_COM2", "none"}};
  start.input = "1A.ZIP\r";
  testing::RunningProgram run(start);
  ASSERT_TRUE(run.started());
  ASSERT_TRUE(run.Wait().has_value()) << "the launcher still runs";

  const std::string output = testing::ReadWholeFile(work / "stdout");
  if (c.transferRuns) {
    EXPECT_EQ(testing::ReadRecord(folder / "runs"),
              std::vector<std::string>{"jmodem[S1][UP\\A.ZIP]"})
        << output;
  } else {
    EXPECT_EQ(testing::ReadRecord(folder / "runs"), std::vector<std::string>{});
    EXPECT_NE(output.find("Illegal function call in module VARLISK  at address 0E91:0D63"),
              std::string::npos)
        << output;
  }
}

INSTANTIATE_TEST_SUITE_P(Places, InterpreterLookupTest, ::testing::ValuesIn(kLookupCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace varlisk
