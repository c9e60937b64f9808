// Control-C during a batch receive, in a real terminal: the launcher runs the batch of two through
// the real interpreter stand-in; JMODEM catches the interrupt and ends normally, as rz does; the
// interpreter asks "Terminate batch job (Y/N)?" in the terminal and one key decides whether the
// second receive runs. The terminal is as it was found at the end.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/process/recording_program.h"
#include "tests/support/serial/serial_pty.h"
#include "tests/support/terminal/tmux_pane.h"

namespace varlisk {
namespace {

namespace fs = std::filesystem;
using testing::Occurrences;
using testing::WaitFor;

constexpr double kSeconds = 30;

class BatchBreakInTmux : public testing::TmuxProgramTest {
 protected:
  void SetUp() override {
    testing::TmuxProgramTest::SetUp();
    if (IsSkipped()) return;
    if (!pty_.ok()) GTEST_SKIP() << "no pseudo-terminal to stand in for COM1";
    testing::WriteInterruptCatchingProgram(dir() / "JMODEM", "JMODEM", record(), false);
    testing::WriteFile(dir() / "VARLISK.DAT", "1\r\n9600\r\nIN\\\r\nUP\\\r\nFALSE\r\n");
    // No COMSPEC: the launcher runs the interpreter stand-in built beside it. The script's shell
    // shares the launcher's process group, as a job-control shell would not: it catches the
    // Control-C (a handler, which the launcher does not inherit) so that it stays.
    StartScript("trap : INT; " + NotedRun("unset COMSPEC && VARLISK_COM1='" + pty_.slaveName() +
                                          "' VARLISK_COM2=none '" + program_.string() + "'"));
  }
  fs::path record() const { return dir() / "record"; }
  bool Recorded(const std::vector<std::string>& lines) {
    return WaitFor(kSeconds, [&] { return testing::ReadRecord(record()) == lines; });
  }
  // Control-C at the terminal while the receive runs; the question follows once it has ended.
  void BreakAndAnswer(const std::string& answer) {
    const size_t asked = Occurrences(Pane(), kQuestion);
    Keys("C-c");
    ASSERT_TRUE(WaitFor(kSeconds, [&] { return Occurrences(Pane(), kQuestion) == asked + 1; }))
        << Pane();
    Keys(answer);
  }
  bool Ended() {
    return WaitFor(kSeconds, [&] {
      return fs::exists(dir() / "after") && fs::file_size(dir() / "after") > 0;
    });
  }
  static constexpr const char* kQuestion = "Terminate batch job (Y/N)?";
  const std::string one_ = "JMODEM[R1][IN\\ONE.ZIP]";
  const std::string two_ = "JMODEM[R1][IN\\TWO.ZIP]";

  testing::PtyPair pty_;
};

TEST_F(BatchBreakInTmux, YesEndsTheBatch) {
  ASSERT_NO_FATAL_FAILURE(EnterTwoDownloads("ONE.ZIP", "TWO.ZIP"));
  Keys("2 Enter");
  ASSERT_TRUE(Recorded({one_})) << Pane();
  ASSERT_NO_FATAL_FAILURE(BreakAndAnswer("y"));
  ASSERT_TRUE(Ended()) << Pane();
  EXPECT_EQ(testing::ReadRecord(record()), (std::vector<std::string>{one_, "JMODEM interrupted"}));
  EXPECT_EQ(testing::ReadWholeFile(dir() / "rc"), "0\n");
  EXPECT_EQ(testing::ReadWholeFile(dir() / "before"), testing::ReadWholeFile(dir() / "after"));
}

TEST_F(BatchBreakInTmux, NoGoesOnWithTheNextReceive) {
  ASSERT_NO_FATAL_FAILURE(EnterTwoDownloads("ONE.ZIP", "TWO.ZIP"));
  Keys("2 Enter");
  ASSERT_TRUE(Recorded({one_})) << Pane();
  // A key that is no answer asks again.
  ASSERT_NO_FATAL_FAILURE(BreakAndAnswer("x"));
  ASSERT_TRUE(WaitFor(kSeconds, [&] { return Occurrences(Pane(), kQuestion) == 2; })) << Pane();
  Keys("n");
  ASSERT_TRUE(Recorded({one_, "JMODEM interrupted", two_})) << Pane();
  // The second receive is the batch's last line: after its Control-C the batch ends either way.
  ASSERT_NO_FATAL_FAILURE(BreakAndAnswer("n"));
  ASSERT_TRUE(Ended()) << Pane();
  EXPECT_EQ(testing::ReadRecord(record()),
            (std::vector<std::string>{one_, "JMODEM interrupted", two_, "JMODEM interrupted"}));
  EXPECT_EQ(testing::ReadWholeFile(dir() / "before"), testing::ReadWholeFile(dir() / "after"));
}

}  // namespace
}  // namespace varlisk
