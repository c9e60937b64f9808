// The built launcher with its standard input redirected, as a script or a pipe starts it: a pty
// as COM1, a recording command interpreter as COMSPEC, standard output into a file. An input
// that holds every answer runs as typed; one that ends early runs nothing and ends with the
// report.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/process/recording_program.h"
#include "tests/support/serial/serial_pty.h"
#include "tests/support/terminal/tmux_pane.h"  // ReadWholeFile

namespace varlisk {
namespace {

namespace fs = std::filesystem;

struct RedirectedRun {
  int exitCode = -1;
  std::string standardOutput;
  std::vector<std::string> runs;
  std::optional<std::string> batchFile;
};

class RedirectedProgram : public ::testing::Test {
 public:
  enum class Source { kDevNull, kClosed, kFile, kPipe };

 protected:
  void SetUp() override {
    const char* buildDir = std::getenv("VARLISK_BUILD_DIR");
    if (buildDir == nullptr) GTEST_SKIP() << "VARLISK_BUILD_DIR is not set (run through ctest)";
    program_ = fs::path(buildDir) / "launcher" / "varlisk";
    if (!fs::exists(program_)) GTEST_SKIP() << "the launcher is not built: " << program_;
    if (!pty_.ok()) GTEST_SKIP() << "no pseudo-terminal to stand in for COM1";
    testing::WriteRecordingProgram(folder_ / "comspec", testing::RecordingProgram("comspec"),
                                   folder_ / "runs");
    testing::WriteFile(folder_ / "VARLISK.DAT", "1\r\n57600\r\nDOWN\\\r\nUP\\\r\nTRUE\r\n");
  }

  // Runs the program with the keys as its standard input, from a file or through a pipe; or
  // with /dev/null or no standard input at all.
  RedirectedRun Run(Source source, const std::string& keys = "") {
    testing::WriteFile(folder_ / "keys", keys);
    const std::string program = "COMSPEC='" + (folder_ / "comspec").string() + "' VARLISK_COM1='" +
                                pty_.slaveName() + "' VARLISK_COM2=none '" + program_.string() +
                                "'";
    std::string started = program + " < /dev/null";
    if (source == Source::kClosed) started = program + " <&-";
    if (source == Source::kFile) started = program + " < keys";
    if (source == Source::kPipe) started = "cat keys | " + program;
    const std::string script =
        "cd '" + folder_.path().string() + "' && " + started + " > out 2> err; echo $? > rc";
    testing::WriteFile(folder_ / "run.sh", script + "\n");
    EXPECT_EQ(std::system(("sh '" + (folder_ / "run.sh").string() + "'").c_str()), 0);
    RedirectedRun run;
    run.exitCode = std::stoi(testing::ReadWholeFile(folder_ / "rc"));
    run.standardOutput = testing::ReadWholeFile(folder_ / "out");
    run.runs = testing::ReadRecord(folder_ / "runs");
    if (fs::exists(folder_ / "VARGET.BAT"))
      run.batchFile = testing::ReadWholeFile(folder_ / "VARGET.BAT");
    return run;
  }

  fs::path program_;
  testing::TempFolder folder_;
  testing::PtyPair pty_;
};

struct EarlyEndCase {
  const char* name;
  RedirectedProgram::Source source;
  std::string keys;
  std::optional<std::string> batchFile;
};

// Shown by the test runner as the case's name.
void PrintTo(const EarlyEndCase& c, std::ostream* os) {
  *os << c.name;
}

class RedirectedInputEnds : public RedirectedProgram,
                            public ::testing::WithParamInterface<EarlyEndCase> {};

TEST_P(RedirectedInputEnds, BeforeAnAnswerRunsNothingAndReports) {
  const EarlyEndCase& c = GetParam();
  const RedirectedRun run = Run(c.source, c.keys);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.standardOutput.rfind("\nInput past end of file in module VARLISK  at address ", 0),
            0u)
      << run.standardOutput;
  EXPECT_EQ(run.runs, std::vector<std::string>{});
  EXPECT_EQ(run.batchFile, c.batchFile);
}

using Source = RedirectedProgram::Source;

INSTANTIATE_TEST_SUITE_P(
    Launcher, RedirectedInputEnds,
    ::testing::Values(EarlyEndCase{"DevNullAtTheMenu", Source::kDevNull, "", std::nullopt},
                      EarlyEndCase{"ClosedAtTheMenu", Source::kClosed, "", std::nullopt},
                      EarlyEndCase{"PipedSendKeyOnly", Source::kPipe, "1", std::nullopt},
                      EarlyEndCase{"PipedBatchKeyOnly", Source::kPipe, "2", std::nullopt},
                      EarlyEndCase{"FileEndsAtTheQuestion", Source::kFile, "2A\r\n",
                                   "JMODEM R1 DOWN\\A\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RedirectedProgram, AnInputWithEveryAnswerRunsAsTyped) {
  const RedirectedRun run = Run(Source::kFile, "2A\r\n1\r\nB\r\n2\r\n");
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.standardOutput, "");
  EXPECT_EQ(run.batchFile, "JMODEM R1 DOWN\\A\r\nJMODEM R1 DOWN\\B\r\n");
  EXPECT_EQ(run.runs, std::vector<std::string>{"comspec[/C][VARGET.BAT]"});
}

}  // namespace
}  // namespace varlisk
