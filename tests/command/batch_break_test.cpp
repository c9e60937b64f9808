// Control-C during a batch file's line, as COMMAND.COM takes it: once the line's program has ended
// (caught the interrupt and ended normally, as rz does, or ended by it), "Terminate batch job
// (Y/N)?" is asked and one key read; Y ends the batch, N goes on with the next line, other keys
// ask again, and the end of input counts as Y. The real varlisk-command, its answers on standard
// input.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/process/program_run.h"
#include "tests/support/process/recording_program.h"
#include "tests/support/terminal/tmux_pane.h"

namespace varlisk::command {
namespace {

namespace fs = std::filesystem;
using varlisk::testing::Occurrences;
using varlisk::testing::ReadRecord;
using varlisk::testing::ReadWholeFile;

constexpr const char* kQuestion = "Terminate batch job (Y/N)? ";

struct BatchRun {
  int status = -1;  // exit status; -1: ended otherwise or still running
  std::vector<std::string> record;
  std::string shown;
};

class BatchBreakTest : public ::testing::Test {
 protected:
  void SetUp() override {
    interpreter_ = varlisk::testing::BuiltProgram("launcher/varlisk-command");
    if (interpreter_.empty()) GTEST_SKIP() << "varlisk-command is not built";
    // BREAKS: Control-C while it runs, caught; DIES: Control-C ends it; PLAIN: no Control-C.
    varlisk::testing::WriteInterruptCatchingProgram(folder_ / "BREAKS", "BREAKS", record(), true);
    varlisk::testing::WriteScript(folder_ / "DIES", "echo DIES >> '" + record().string() +
                                                        "'\nkill -INT $PPID\nkill -INT $$\n");
    varlisk::testing::WriteRecordingProgram(folder_ / "PLAIN",
                                            varlisk::testing::RecordingProgram("PLAIN"), record());
  }
  fs::path record() const { return folder_ / "record"; }

  BatchRun RunBatch(const std::string& lines, const std::string& answers) {
    varlisk::testing::WriteFile(folder_ / "VARGET.BAT", lines);
    return RunCommand("VARGET.BAT", answers);
  }
  BatchRun RunCommand(const std::string& line, const std::string& answers) {
    varlisk::testing::ProgramStart start;
    start.program = interpreter_;
    start.arguments = {"/C", line};
    start.folder = folder_.path();
    start.input = answers;
    varlisk::testing::RunningProgram program(start);
    BatchRun run;
    const std::optional<int> status = program.Wait();
    if (status && WIFEXITED(*status)) run.status = WEXITSTATUS(*status);
    run.record = ReadRecord(record());
    run.shown = ReadWholeFile(folder_ / "stdout");
    return run;
  }

  fs::path interpreter_;
  varlisk::testing::TempFolder folder_;
};

TEST_F(BatchBreakTest, TheAnswerDecidesWhetherTheNextLineRuns) {
  struct Case {
    const char* answers;
    bool goesOn;
    size_t questions;
    const char* echoed;  // the answer as shown behind the last question
  };
  const Case cases[] = {
      {"Y", false, 1, "Y\n"}, {"y", false, 1, "y\n"},   {"N", true, 1, "N\n"},
      {"n", true, 1, "n\n"},  {"x\nN", true, 3, "N\n"}, {"", false, 1, "\n"},  // the end of input
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("answers \"") + c.answers + "\"");
    fs::remove(record());
    const BatchRun run = RunBatch("BREAKS ONE\r\nPLAIN TWO\r\n", c.answers);
    std::vector<std::string> expected = {"BREAKS[ONE]", "BREAKS interrupted"};
    if (c.goesOn) expected.push_back("PLAIN[TWO]");
    EXPECT_EQ(run.record, expected);
    // A terminated batch is no success, whatever the interrupted program said.
    EXPECT_EQ(run.status, c.goesOn ? 0 : 130);
    EXPECT_EQ(Occurrences(run.shown, kQuestion), c.questions) << run.shown;
    EXPECT_EQ(
        run.shown.substr(run.shown.rfind(kQuestion) + std::string(kQuestion).size()),
        std::string(c.echoed) + (c.goesOn ? "\n" + folder_.path().string() + ">PLAIN TWO\n" : ""))
        << run.shown;
  }
}

TEST_F(BatchBreakTest, AProgramEndedByTheControlCAsksToo) {
  const BatchRun goesOn = RunBatch("DIES\r\nPLAIN TWO\r\n", "n");
  EXPECT_EQ(goesOn.record, (std::vector<std::string>{"DIES", "PLAIN[TWO]"}));
  EXPECT_EQ(goesOn.status, 0);
  fs::remove(record());
  const BatchRun ends = RunBatch("DIES\r\nPLAIN TWO\r\n", "Y");
  EXPECT_EQ(ends.record, std::vector<std::string>{"DIES"});
  EXPECT_EQ(ends.status, 130);
  EXPECT_EQ(Occurrences(ends.shown, kQuestion), 1u) << ends.shown;
}

// Each Control-C asks once, for the line it came in.
TEST_F(BatchBreakTest, EveryInterruptedLineAsks) {
  const BatchRun run = RunBatch("BREAKS ONE\r\nBREAKS TWO\r\nPLAIN THREE\r\n", "NN");
  EXPECT_EQ(run.record,
            (std::vector<std::string>{"BREAKS[ONE]", "BREAKS interrupted", "BREAKS[TWO]",
                                      "BREAKS interrupted", "PLAIN[THREE]"}));
  EXPECT_EQ(Occurrences(run.shown, kQuestion), 2u) << run.shown;
  EXPECT_EQ(run.status, 0);
}

// Outside a batch there is nothing to terminate: the program's own status, no question.
TEST_F(BatchBreakTest, ASingleCommandDoesNotAsk) {
  const BatchRun run = RunCommand("BREAKS ONE", "Y");
  EXPECT_EQ(run.record, (std::vector<std::string>{"BREAKS[ONE]", "BREAKS interrupted"}));
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(Occurrences(run.shown, kQuestion), 0u) << run.shown;
}

}  // namespace
}  // namespace varlisk::command
