// A signal that ends us ends the running child first: passed on, then killed after the grace.
// Called here directly, as the ending-signal handler calls it.

#include "platform/host/process/process_ending.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "platform/host/process/process.h"
#include "tests/support/process/host_processes.h"
#include "tests/support/process/program_run.h"
#include "tests/support/process/recording_program.h"
#include "tests/support/terminal/tmux_pane.h"

namespace varlisk {
namespace {

namespace fs = std::filesystem;

struct EndingCase {
  const char* name;
  int signalNumber;
  // What the child does with signals before it waits; empty: their defaults.
  const char* trap;
};

void PrintTo(const EndingCase& c, std::ostream* os) {
  *os << c.name;
}

const EndingCase kEndingCases[] = {
    {"TerminateEndsIt", SIGTERM, ""},
    {"HangUpEndsIt", SIGHUP, ""},
    // The signal itself is passed on: a program that tidies up on it gets to do so.
    {"CaughtTidiesUpAndEnds", SIGTERM, "trap 'echo tidied > tidied; exit 3' TERM"},
    {"CaughtHangUpTidiesUpAndEnds", SIGHUP, "trap 'echo tidied > tidied; exit 3' HUP"},
    {"IgnoredIsKilledAfterTheGrace", SIGTERM, "trap '' TERM"},
    {"CaughtAndIgnoredIsKilledAfterTheGrace", SIGHUP, "trap 'echo caught > caught' HUP"},
};

class ChildEndingTest : public ::testing::TestWithParam<EndingCase> {
 protected:
  void SetUp() override { host::SetChildEndingGrace(300); }
  void TearDown() override { host::SetChildEndingGrace(host::kDefaultChildEndingGraceMillis); }
  testing::TempFolder folder_;
};

TEST_P(ChildEndingTest, TheChildIsGoneAndReaped) {
  const EndingCase& c = GetParam();
  // The shell's own number is the waiting program's: exec keeps it (a caught trap needs the shell
  // itself to stay, so it waits in a loop instead).
  const std::string trap = c.trap;
  const std::string wait =
      trap.find("echo") != std::string::npos ? "while :; do sleep 0.05; done" : "exec sleep 30";
  testing::WriteScript(folder_ / "child", "cd '" + folder_.path().string() + "'\n" + c.trap +
                                              "\necho $$ > pid\n" + wait + "\n");
  host::ChildProcess child;
  ASSERT_EQ(child.Start((folder_ / "child").string(), {}), host::StartFailure::kNone);
  ASSERT_TRUE(testing::WaitFor([&] { return testing::ReadWholeFile(folder_ / "pid").size() > 1; }));
  const int pid = std::stoi(testing::ReadWholeFile(folder_ / "pid"));

  host::EndRunningChild(c.signalNumber);
  EXPECT_FALSE(testing::ProcessAlive(pid));
  // Reaped already: waiting finds nothing, and a second ending has nothing to end.
  EXPECT_FALSE(child.Wait().bySignal);
  host::EndRunningChild(c.signalNumber);
  EXPECT_EQ(fs::exists(folder_ / "tidied"), trap.find("tidied") != std::string::npos);
  EXPECT_EQ(fs::exists(folder_ / "caught"), trap.find("caught") != std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Signals, ChildEndingTest, ::testing::ValuesIn(kEndingCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace varlisk
