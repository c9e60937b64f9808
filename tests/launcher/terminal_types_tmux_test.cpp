// The launcher in the terminals people have (tmux panes with the TERM of each): one whose type
// cannot draw is refused at once; vt100 gets the screen without terminfo's padding; linux (no
// alternate screen) is left clean in its own colours with the prompt at the bottom; a port whose
// device cannot be opened leaves the screen as it is and gets a plain line after the end.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/host/serial/device_holder.h"
#include "tests/support/process/host_programs.h"
#include "tests/support/process/recording_program.h"
#include "tests/support/serial/serial_pty.h"
#include "tests/support/terminal/tmux_pane.h"

namespace varlisk {
namespace {

namespace fs = std::filesystem;
using testing::WaitFor;

class TerminalTypes : public testing::TmuxProgramTest {
 protected:
  // Starts the launcher in a pane; terminalType empty: TERM unset.
  void Start(const std::string& terminalType, const std::string& device, int rows = 25,
             const std::string& settings = "1\r\n57600\r\nDOWN\\\r\nUP\\\r\nTRUE\r\n") {
    testing::WriteFile(dir() / "VARLISK.DAT", settings);
    testing::WriteRecordingProgram(dir() / "comspec", testing::RecordingProgram("comspec"),
                                   dir() / "runs");
    const std::string term =
        terminalType.empty() ? "unset TERM; " : "export TERM='" + terminalType + "'; ";
    StartScript("cd '" + dir().string() + "' && " + term + "COMSPEC='" +
                    (dir() / "comspec").string() + "' VARLISK_COM1='" + device +
                    "' VARLISK_COM2=none '" + program_.string() + "'; echo $? > rc; sleep 60",
                80, rows, "");
  }
  bool Ended() {
    return WaitFor([&] { return fs::exists(dir() / "rc") && fs::file_size(dir() / "rc") > 0; });
  }
  std::string ExitCode() { return testing::ReadWholeFile(dir() / "rc"); }
  // The pane's rows, 1-based (capture-pane drops the blanks at a row's end).
  std::vector<std::string> Rows() {
    std::vector<std::string> rows{""};
    const std::string pane = Pane();
    size_t at = 0;
    while (at < pane.size()) {
      const size_t end = pane.find('\n', at);
      rows.push_back(pane.substr(at, end == std::string::npos ? std::string::npos : end - at));
      if (end == std::string::npos) break;
      at = end + 1;
    }
    return rows;
  }

  testing::PtyPair pty_;
};

struct RefusedCase {
  const char* label;
  const char* term;
  const char* says;
};

void PrintTo(const RefusedCase& c, std::ostream* out) {
  *out << c.label;
}

class RefusedTerminal : public TerminalTypes, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedTerminal, EndsAtOnceSayingWhatTermIsAndWhatToDo) {
  const RefusedCase& c = GetParam();
  ASSERT_TRUE(pty_.ok());
  Start(c.term, pty_.slaveName());
  ASSERT_TRUE(Ended()) << Pane();
  EXPECT_EQ(ExitCode(), "1\n");
  const std::string pane = Pane();
  EXPECT_NE(pane.find(std::string("varlisk: ") + c.says), std::string::npos) << pane;
  EXPECT_NE(pane.find("varlisk: run it in a full-screen terminal of at least 80 x 24 with TERM"),
            std::string::npos)
      << pane;
  EXPECT_EQ(pane.find("Version 1.0"), std::string::npos) << pane;
}

INSTANTIATE_TEST_SUITE_P(
    Types, RefusedTerminal,
    ::testing::Values(RefusedCase{"Dumb", "dumb", "TERM=dumb cannot place the cursor"},
                      RefusedCase{"Unset", "", "TERM is not set"},
                      RefusedCase{"Unknown", "no-such-terminal",
                                  "TERM=no-such-terminal is a terminal type this system does not "
                                  "know"}),
    [](const ::testing::TestParamInfo<RefusedCase>& info) { return info.param.label; });

TEST_F(TerminalTypes, Vt100ShowsTheScreenExactlyWithoutPadding) {
  ASSERT_TRUE(pty_.ok());
  Start("vt100", pty_.slaveName(), 24);
  ASSERT_TRUE(PaneShows("Press Selection (1, 2, 3) to Begin Jmodem Transfer")) << Pane();
  const std::vector<std::string> rows = Rows();
  const std::string pane = Pane();
  EXPECT_EQ(pane.find("$<"), std::string::npos) << pane;
  ASSERT_GE(rows.size(), 21u) << pane;
  EXPECT_EQ(rows[1].rfind("     Version 1.0", 0), 0u) << pane;
  EXPECT_EQ(rows[5], "          Initializing Comport 1 At 57600 Baud For Jmodem Send Or Receive");
  EXPECT_EQ(rows[7], "          Download Path Is: DOWN\\  And Upload Path Is: UP\\");
  EXPECT_EQ(rows[10], "               1}  Send A File With Jmodem Protocol");
  EXPECT_EQ(rows[12], "               3}  Exit and Return To Communications Program");
  EXPECT_EQ(rows[15], "               Press Selection (1, 2, 3) to Begin Jmodem Transfer");
  EXPECT_EQ(rows[20], "     Questions and suggestions are welcome on the Varlisk Support BBS.");
  Keys("3");
  ASSERT_TRUE(Ended()) << Pane();
  EXPECT_EQ(ExitCode(), "0\n");
}

// Terminals without a screen of their own to go back to (no alternate screen).
class OneScreenTerminal : public TerminalTypes,
                          public ::testing::WithParamInterface<const char*> {};

TEST_P(OneScreenTerminal, IsLeftCleanInItsOwnColoursWithTheCursorAtTheBottom) {
  ASSERT_TRUE(pty_.ok());
  Start(GetParam(), pty_.slaveName(), 25);
  ASSERT_TRUE(PaneShows("Press Selection")) << Pane();
  // Blue is on the screen while the launcher runs.
  EXPECT_NE(Tmux("capture-pane -p -e -t test").find("44m"), std::string::npos);
  Keys("3");
  ASSERT_TRUE(Ended()) << Pane();
  EXPECT_EQ(ExitCode(), "0\n");
  const std::string coloured = Tmux("capture-pane -p -e -t test");
  EXPECT_EQ(coloured.find("44m"), std::string::npos) << coloured;
  EXPECT_EQ(coloured.find("\x1b["), std::string::npos) << coloured;
  EXPECT_EQ(Pane().find_first_not_of("\n "), std::string::npos) << Pane();
  EXPECT_EQ(Tmux("display-message -p -t test '#{cursor_x},#{cursor_y}'"), "0,24\n");
}

INSTANTIATE_TEST_SUITE_P(Types, OneScreenTerminal, ::testing::Values("linux", "ansi"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           return std::string(info.param);
                         });

TEST_F(TerminalTypes, TooSmallNoticeWrapsAtBlanks) {
  ASSERT_TRUE(pty_.ok());
  Start("xterm-256color", pty_.slaveName(), 25);
  ASSERT_TRUE(PaneShows("Press Selection")) << Pane();
  Tmux("resize-window -t test -x 40 -y 20");
  ASSERT_TRUE(PaneShows("The terminal is 40 x 20; Varlisk needs")) << Pane();
  EXPECT_NE(Pane().find("The terminal is 40 x 20; Varlisk needs\nat least 80 x 24. Enlarge the "
                        "window."),
            std::string::npos)
      << Pane();
}

struct DeviceCase {
  const char* label;
  const char* device;  // under the test's folder unless absolute or "none"; "held": picocom's
  int rows;
  const char* problem;  // what follows the device's name in the note
  const char* remedy;   // what follows "; COM1 was not opened"
};

void PrintTo(const DeviceCase& c, std::ostream* out) {
  *out << c.label;
}

class UnopenedPort : public TerminalTypes, public ::testing::WithParamInterface<DeviceCase> {};

// The screen is the same as with the port there (it shows what was configured); the note after
// the end says what became of the port and what fits its cause.
TEST_P(UnopenedPort, LeavesTheScreenAsItIsAndSaysSoAfterTheEnd) {
  const DeviceCase& c = GetParam();
  const bool held = std::string(c.device) == "held";
  testing::PtyPair picocomTerminal;
  std::optional<testing::Child> picocom;
  std::string device = std::string(c.device) == "none" || c.device[0] == '/'
                           ? std::string(c.device)
                           : (dir() / c.device).string();
  if (held) {
    if (!testing::ProgramOnPath("picocom")) GTEST_SKIP() << "picocom is not installed";
    ASSERT_TRUE(pty_.ok() && picocomTerminal.ok());
    device = pty_.slaveName();
    picocom.emplace(testing::ChildLaunch{.arguments = {"picocom", "-q", device},
                                         .input = picocomTerminal.slaveName(),
                                         .output = picocomTerminal.slaveName()});
    ASSERT_TRUE(WaitFor([&] { return host::ForeignHolder(device).program == "picocom"; }));
  }
  Start("xterm-256color", device, c.rows, "1\r\n19200\r\nDOWN\\\r\nUP\\\r\nTRUE\r\n");
  ASSERT_TRUE(PaneShows("Press Selection")) << Pane();
  const std::vector<std::string> rows = Rows();
  ASSERT_GE(rows.size(), 21u) << Pane();
  EXPECT_EQ(rows[1].rfind("     Version 1.0", 0), 0u) << Pane();  // the whole screen in view
  EXPECT_EQ(rows[5], "          Initializing Comport 1 At 19200 Baud For Jmodem Send Or Receive");
  // Rows 13, 14 and 17, 18 stay as blank as they are with the port there.
  for (const int row : {9, 13, 14, 16, 17, 18}) EXPECT_EQ(rows[row], "") << row << "\n" << Pane();
  EXPECT_EQ(Pane().find("COM1"), std::string::npos) << Pane();
  Keys("3");
  ASSERT_TRUE(Ended()) << Pane();
  EXPECT_EQ(ExitCode(), "0\n");
  const std::string after = Tmux("capture-pane -p -J -t test");  // wrapped lines joined
  const std::string named = std::string(c.device) == "none" ? "none" : device;
  // One line: the device, its problem (a holder's process number in it), what became of the port
  // and the remedy.
  const size_t note = after.find("varlisk: COM1 is " + named + c.problem);
  ASSERT_NE(note, std::string::npos) << after;
  const std::string line = after.substr(note, after.find('\n', note) - note);
  const std::string ending = std::string("; COM1 was not opened") + c.remedy;
  EXPECT_EQ(line.substr(line.size() - std::min(line.size(), ending.size())), ending) << line;
  EXPECT_NE(after.find("varlisk: VARLISK.DAT: '19200' is not one of 57600, 38400, 9600, 2400, "
                       "1200; 57600 was used"),
            std::string::npos)
      << after;
}

constexpr const char* kNamesTheDevice = ": set VARLISK_COM1 to the device of the call";

INSTANTIATE_TEST_SUITE_P(
    Devices, UnopenedPort,
    ::testing::Values(DeviceCase{"MissingAt24Rows", "ttyUSB9", 24, ": No such file or directory",
                                 kNamesTheDevice},
                      DeviceCase{"MissingAt25Rows", "ttyUSB9", 25, ": No such file or directory",
                                 kNamesTheDevice},
                      DeviceCase{"None", "none", 24, ": VARLISK_COM1 puts no port there", ""},
                      DeviceCase{"NotATerminal", "/dev/null", 24,
                                 ": not a serial device (no terminal settings)", kNamesTheDevice},
                      DeviceCase{"HeldByPicocom", "held", 24, ": held by picocom (process ",
                                 ": end that program, or start Varlisk from it (varlisk-picocom, "
                                 "varlisk-minicom; see varlisk(1))"}),
    [](const ::testing::TestParamInfo<DeviceCase>& info) { return info.param.label; });

}  // namespace
}  // namespace varlisk
