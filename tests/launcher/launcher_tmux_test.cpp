// The whole launcher in a real terminal (a tmux pane), with a pty as COM1 and a recording
// command interpreter as COMSPEC: the main screen, a send, a batch of two names, the line set to
// the configured rate and 8N1, the terminal given back as it was, a terminal of 24 rows and one
// too small.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "tests/support/process/recording_program.h"
#include "tests/support/serial/serial_pty.h"
#include "tests/support/terminal/tmux_pane.h"

namespace varlisk {
namespace {

namespace fs = std::filesystem;
using testing::WaitFor;

class LauncherInTmux : public testing::TmuxProgramTest {
 protected:
  // capture-pane drops the blanks at the end of a row, so texts here end without one.
  void SetUp() override {
    testing::TmuxProgramTest::SetUp();
    if (IsSkipped()) return;
    if (!pty_.ok()) GTEST_SKIP() << "no pseudo-terminal to stand in for COM1";
    testing::WriteRecordingProgram(dir() / "comspec", testing::RecordingProgram("comspec"),
                                   dir() / "runs");
  }
  void Start(const std::string& settings, int rows = 25) {
    testing::WriteFile(dir() / "VARLISK.DAT", settings);
    StartScript(NotedRun("COMSPEC='" + (dir() / "comspec").string() + "' VARLISK_COM1='" +
                         pty_.slaveName() + "' VARLISK_COM2=none '" + program_.string() + "'"),
                80, rows);
  }
  void Resize(int columns, int rows) {
    Tmux("resize-window -t test -x " + std::to_string(columns) + " -y " + std::to_string(rows));
  }
  bool Ended() { return fs::exists(dir() / "rc"); }
  // From the menu: a send of A.ZIP, which the recording interpreter takes; then the way out.
  void SendAZipAndEnd() {
    Keys("1");
    ASSERT_TRUE(PaneShows("Enter The Name Of The File To Send:")) << Pane();
    Keys("A.ZIP Enter");
    ExpectEndedAndTerminalBack();
    EXPECT_EQ(testing::ReadRecord(dir() / "runs"),
              std::vector<std::string>{"comspec[/C][JMODEM S1 UP\\A.ZIP]"});
  }
  void ExpectEndedAndTerminalBack() {
    ASSERT_TRUE(WaitFor([&] {
      return fs::exists(dir() / "after") && fs::file_size(dir() / "after") > 0;
    })) << Pane();
    EXPECT_EQ(testing::ReadWholeFile(dir() / "rc"), "0\n");
    EXPECT_EQ(testing::ReadWholeFile(dir() / "before"), testing::ReadWholeFile(dir() / "after"));
  }

  testing::PtyPair pty_;
};

TEST_F(LauncherInTmux, MainScreenThenASendOnTheConfiguredLine) {
  Start("1\r\n9600\r\nDOWN\\\r\nUP\\\r\nTRUE\r\n");
  ASSERT_TRUE(PaneShows("Press Selection (1, 2, 3) to Begin Jmodem Transfer")) << Pane();
  const std::string menu = Pane();
  EXPECT_NE(menu.find("          Initializing Comport 1 At 9600 Baud For Jmodem Send Or Receive"),
            std::string::npos)
      << menu;
  EXPECT_NE(menu.find("          Download Path Is: DOWN\\  And Upload Path Is: UP\\"),
            std::string::npos);
  EXPECT_NE(menu.find("               3}  Exit and Return To Communications Program"),
            std::string::npos);
  // The port is open and set while the menu waits.
  const testing::PtyPair::LineReport line = pty_.Report();
  EXPECT_EQ(line.bitsPerSecond, 9600u);
  EXPECT_EQ(line.dataBits, 8);
  EXPECT_FALSE(line.parity);
  EXPECT_FALSE(line.twoStopBits);
  EXPECT_TRUE(line.clocal);

  SendAZipAndEnd();
}

TEST_F(LauncherInTmux, ABatchOfTwoNames) {
  Start("1\r\n57600\r\nIN\\\r\nUP\\\r\nFALSE\r\n");
  ASSERT_NO_FATAL_FAILURE(EnterTwoDownloads("ONE.ZIP", "TWO.ZIP"));
  EXPECT_NE(Pane().find("Jmodem Command Line Is: JMODEM R1 IN\\TWO.ZIP"), std::string::npos);
  Keys("2 Enter");
  ExpectEndedAndTerminalBack();
  EXPECT_EQ(testing::ReadWholeFile(dir() / "VARGET.BAT"),
            "JMODEM R1 IN\\ONE.ZIP\r\nJMODEM R1 IN\\TWO.ZIP\r\n");
  EXPECT_EQ(testing::ReadRecord(dir() / "runs"),
            std::vector<std::string>{"comspec[/C][VARGET.BAT]"});
}

TEST_F(LauncherInTmux, ExitLeavesTheLineUpAndTheTerminalAsFound) {
  Start("1\r\n2400\r\n\r\n\r\nTRUE\r\n");
  ASSERT_TRUE(PaneShows("Press Selection")) << Pane();
  Keys("3");
  ExpectEndedAndTerminalBack();
  EXPECT_FALSE(fs::exists(dir() / "runs"));
  // The port keeps the rate it was given, and no hang-up on close: DTR stays on.
  const testing::PtyPair::LineReport line = pty_.Report();
  EXPECT_EQ(line.bitsPerSecond, 2400u);
  EXPECT_FALSE(line.hupcl);
}

// The common default size: the 25-row screen through 24 rows, the cursor's row always among them.
TEST_F(LauncherInTmux, MainScreenOnA24RowTerminalAndAcrossResizes) {
  Start("1\r\n9600\r\nDOWN\\\r\nUP\\\r\nTRUE\r\n", 24);
  ASSERT_TRUE(PaneShows("Press Selection (1, 2, 3) to Begin Jmodem Transfer")) << Pane();
  const std::string menu = Pane();
  EXPECT_EQ(menu.find("needs at least"), std::string::npos) << menu;
  EXPECT_EQ(menu.find("     Version 1.0"), 0u) << menu;  // row 1 on the terminal's first row
  EXPECT_NE(menu.find("     Questions and suggestions are welcome"), std::string::npos) << menu;

  // One row more and back: the same rows, nothing left over from the other size.
  Resize(80, 25);
  ASSERT_TRUE(WaitFor([&] {
    const std::string pane = Pane();
    return pane.find("Press Selection") != std::string::npos && pane != menu;
  })) << Pane();
  Resize(80, 24);
  ASSERT_TRUE(WaitFor([&] { return Pane() == menu; })) << Pane();

  SendAZipAndEnd();
}

// Keys typed at the "too small" notice are not taken, then or later: the user cannot see what
// they would answer. Control-C there ends the program as at a prompt, and nothing is run.
TEST_F(LauncherInTmux, KeysTypedWhileTooSmallAreNotTaken) {
  Start("1\r\n9600\r\nDOWN\\\r\nUP\\\r\nTRUE\r\n");
  ASSERT_TRUE(PaneShows("Press Selection")) << Pane();
  Resize(60, 20);
  // The notice wraps at the pane's 60 columns.
  ASSERT_TRUE(PaneShows("The terminal is 60 x 20; Varlisk needs at least 80 x 2")) << Pane();
  Keys("3 1 x");
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_FALSE(Ended()) << Pane();
  // Large enough again: the menu waits for a key typed at it.
  Resize(80, 25);
  ASSERT_TRUE(PaneShows("Press Selection")) << Pane();
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_FALSE(Ended()) << Pane();
  EXPECT_EQ(Pane().find("Enter The Name Of The File To Send:"), std::string::npos) << Pane();
  Keys("3");
  ExpectEndedAndTerminalBack();
  EXPECT_FALSE(fs::exists(dir() / "runs"));
}

struct TooSmallBreakCase {
  const char* label;
  const char* menuKey;  // "": at the menu; else the dialogue's prompt is the place
  const char* prompt;
  const char* note;  // the plain line after the end
};

void PrintTo(const TooSmallBreakCase& c, std::ostream* out) {
  *out << c.label;
}

class TooSmallBreak : public LauncherInTmux,
                      public ::testing::WithParamInterface<TooSmallBreakCase> {};

TEST_P(TooSmallBreak, ControlCAtTheNoticeEndsAsAtAPrompt) {
  const TooSmallBreakCase& c = GetParam();
  Start("1\r\n9600\r\nDOWN\\\r\nUP\\\r\nTRUE\r\n");
  ASSERT_TRUE(PaneShows("Press Selection")) << Pane();
  if (*c.menuKey != 0) {
    Keys(c.menuKey);
    ASSERT_TRUE(PaneShows(c.prompt)) << Pane();
  }
  Resize(60, 20);
  ASSERT_TRUE(PaneShows("Varlisk needs at least")) << Pane();
  Keys("A C-c");
  // No key wait behind a report nobody can read: the program ends at once.
  ExpectEndedAndTerminalBack();
  EXPECT_FALSE(fs::exists(dir() / "runs"));
  EXPECT_FALSE(fs::exists(dir() / "VARGET.BAT"));
  const std::string after = Tmux("capture-pane -p -J -t test");
  EXPECT_NE(after.find("*Break*"), std::string::npos) << after;
  EXPECT_EQ(after.find("Enter The Name Of The File To Send:"), std::string::npos) << after;
  EXPECT_NE(after.find(c.note), std::string::npos) << after;
}

INSTANTIATE_TEST_SUITE_P(
    Places, TooSmallBreak,
    ::testing::Values(
        TooSmallBreakCase{"AtTheMenu", "", "",
                          "varlisk: ended by Control-C while the window was too small for the "
                          "screen; nothing was run"},
        TooSmallBreakCase{"AtTheSendPrompt", "1", "Enter The Name Of The File To Send:",
                          "varlisk: ended by Control-C at a prompt; nothing was run"}),
    [](const ::testing::TestParamInfo<TooSmallBreakCase>& info) { return info.param.label; });

}  // namespace
}  // namespace varlisk
