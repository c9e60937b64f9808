// RunCommand with a real child: a recording script stands in for the command interpreter.

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "launcher/console/failure_sites.h"
#include "tests/support/console/console_fakes.h"
#include "tests/support/process/recording_program.h"

namespace varlisk {
namespace {

using testing::ConsoleRig;
using testing::ExitCodeOf;
using testing::ReadRecord;
using testing::RecordingProgram;
using testing::TempFolder;

// Sets COMSPEC (or removes it) for one test and puts the old value back.
class ComspecScope {
 public:
  explicit ComspecScope(const std::optional<std::string>& value) {
    if (const char* old = std::getenv("COMSPEC")) old_ = old;
    if (value) {
      setenv("COMSPEC", value->c_str(), 1);
    } else {
      unsetenv("COMSPEC");
    }
  }
  ~ComspecScope() {
    if (old_) {
      setenv("COMSPEC", old_->c_str(), 1);
    } else {
      unsetenv("COMSPEC");
    }
  }

 private:
  std::optional<std::string> old_;
};

class RunCommandTest : public ::testing::Test {
 protected:
  RunCommandTest() {
    WriteRecordingProgram(folder / "interpreter", RecordingProgram("comspec"), record());
  }
  std::filesystem::path record() const { return folder / "record"; }

  TempFolder folder;
};

TEST_F(RunCommandTest, RunsComspecWithExactlySlashCAndTheLine) {
  ComspecScope comspec((folder / "interpreter").string());
  ConsoleRig rig;
  const int32_t heapBefore = static_cast<int32_t>(rig.machine.heap.HeapBytes());
  rig.console.RunCommand("JMODEM S1 UPLOAD\\a b;$(x)|*");
  EXPECT_EQ(ReadRecord(record()),
            std::vector<std::string>{"comspec[/C][JMODEM S1 UPLOAD\\a b;$(x)|*]"});
  EXPECT_EQ(rig.session.events, (std::vector<std::string>{"hand over", "take back"}));
  // The heap gave its memory to the child and took it back.
  EXPECT_EQ(static_cast<int32_t>(rig.machine.heap.HeapBytes()), heapBefore);
}

TEST_F(RunCommandTest, WithoutComspecTheStandInBesideTheProgramRuns) {
  ComspecScope comspec(std::nullopt);
  WriteRecordingProgram(folder / "varlisk-command", RecordingProgram("stand-in"), record());
  DosExecSettings exec;
  exec.interpreterFolder = folder.path().string();
  ConsoleRig rig(false, {}, exec);
  rig.console.RunCommand("VARGET.BAT");
  EXPECT_EQ(ReadRecord(record()), std::vector<std::string>{"stand-in[/C][VARGET.BAT]"});
}

struct LengthCase {
  size_t length;
  bool runs;
};

// Shown by the test runner: the length of the command line.
std::string CaseName(const LengthCase& c) {
  return std::to_string(c.length) + (c.runs ? "CharactersRun" : "CharactersRefused");
}
void PrintTo(const LengthCase& c, std::ostream* os) {
  *os << CaseName(c);
}

class RunCommandLength : public RunCommandTest, public ::testing::WithParamInterface<LengthCase> {};

TEST_P(RunCommandLength, LongerThan124IsRefused) {
  ComspecScope comspec((folder / "interpreter").string());
  ConsoleRig rig;
  const std::string line(GetParam().length, 'x');
  const auto exitCode = ExitCodeOf([&] { rig.console.RunCommand(line); });
  if (GetParam().runs) {
    EXPECT_EQ(exitCode, std::nullopt);
    EXPECT_EQ(ReadRecord(record()), std::vector<std::string>{"comspec[/C][" + line + "]"});
  } else {
    EXPECT_EQ(exitCode, 0);
    EXPECT_TRUE(ReadRecord(record()).empty());
    EXPECT_EQ(rig.session.standardOutput,
              "\nIllegal function call in module VARLISK  at address 0E91:0D2A\n");
  }
}

INSTANTIATE_TEST_SUITE_P(Console, RunCommandLength,
                         ::testing::Values(LengthCase{0, true}, LengthCase{124, true},
                                           LengthCase{125, false}, LengthCase{300, false}),
                         [](const auto& info) { return CaseName(info.param); });

TEST_F(RunCommandTest, MissingInterpreterIsIllegalFunctionCall) {
  ComspecScope comspec((folder / "no-such-interpreter").string());
  ConsoleRig rig;
  EXPECT_EQ(ExitCodeOf([&] { rig.console.RunCommand("JMODEM"); }), 0);
  EXPECT_EQ(rig.session.standardOutput,
            "\nIllegal function call in module VARLISK  at address 0E91:0D63\n");
}

TEST_F(RunCommandTest, TooLittleMemoryIsOutOfMemory) {
  ComspecScope comspec((folder / "interpreter").string());
  DosExecSettings exec;
  exec.childParagraphs = 0xFFFF;  // more than a 640 KiB machine can ever give
  ConsoleRig rig(false, {}, exec);
  EXPECT_EQ(ExitCodeOf([&] { rig.console.RunCommand("JMODEM"); }), 0);
  EXPECT_TRUE(ReadRecord(record()).empty());
  EXPECT_EQ(rig.session.standardOutput,
            "\nOut of memory in module VARLISK  at address 0E91:0D5E\n");
}

TEST_F(RunCommandTest, ChildDrawsOverTheScreenAsItStands) {
  ComspecScope comspec((folder / "interpreter").string());
  ConsoleRig rig;
  rig.console.PrintLine("before");
  rig.console.RunCommand("X");
  // Nothing cleared; the cursor is where it was.
  EXPECT_EQ(rig.RowText(1).substr(0, 7), "before ");
  EXPECT_EQ(rig.console.row(), 2);
}

}  // namespace
}  // namespace varlisk
