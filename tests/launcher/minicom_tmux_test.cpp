// The launcher started from minicom's transfer menu, as a user sets it up: minicom (Debian's)
// in a tmux window on one end of a socat null modem, the installed entry script as a Download
// protocol; the entry brings up the main screen on minicom's port, a send runs the JMODEM
// command line, and back in minicom the far end's bytes still reach the screen.

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/process/host_programs.h"
#include "tests/support/process/installed_program_test.h"
#include "tests/support/process/recording_program.h"
#include "tests/support/terminal/tmux_pane.h"

namespace varlisk {
namespace {

namespace fs = std::filesystem;
using testing::WaitFor;
using testing::WriteFile;

class MinicomInTmux : public testing::InstalledProgramTest {
 protected:
  MinicomInTmux() : InstalledProgramTest({"minicom", "socat", "cmake"}) {}
  // Down presses from the first entry of minicom's open transfer menu to the named one.
  int MenuStepsTo(const std::string& entry) {
    std::istringstream rows(Pane());
    int steps = -1;
    for (std::string row; std::getline(rows, row);) {
      if (row.find("[Download]") != std::string::npos) {
        steps = 0;
      } else if (steps >= 0) {
        if (row.find(entry) != std::string::npos) return steps;
        ++steps;
      }
    }
    return -1;
  }

  // minicom in a tmux window on the local end of line, with the entry for the settings folder
  // in the user's own minicom set-up: name, Download list, full screen, no redirection, one
  // file. Chooses the entry and waits for the launcher's menu.
  void StartLauncherFromMinicom(const testing::NullModem& line, const fs::path& settings) {
    fs::create_directories(dir() / "home");
    WriteFile(dir() / "home" / ".minirc.varlisk", "pu port             " + line.local().string() +
                                                      "\n"
                                                      "pu baudrate         57600\n"
                                                      "pu rtscts           No\n"
                                                      "pu pname11          NDYNNvarlisk\n"
                                                      "pu pprog11          " +
                                                      (bin_ / "varlisk-minicom").string() + " %l " +
                                                      settings.string() + "\n");
    // 80x26: the launcher's 25 rows and minicom's status line.
    StartScript("cd '" + dir().string() + "' && HOME='" + (dir() / "home").string() +
                    "' TERM=xterm-256color minicom -o varlisk; sleep 60",
                80, 26, "env -u MINICOM");
    ASSERT_TRUE(PaneShows("CTRL-A Z for help")) << Pane();

    Tmux("send-keys -t test C-a r");
    ASSERT_TRUE(PaneShows("[Download]")) << Pane();
    const int steps = MenuStepsTo("varlisk");
    ASSERT_GE(steps, 0) << Pane();
    for (int i = 0; i < steps; ++i) Tmux("send-keys -t test Down");
    Tmux("send-keys -t test Enter");
    ASSERT_TRUE(PaneShows("Press Selection (1, 2, 3) to Begin Jmodem Transfer")) << Pane();
  }
  void Send(const std::string& name) {
    Tmux("send-keys -t test 1");
    ASSERT_TRUE(PaneShows("Enter The Name Of The File To Send:")) << Pane();
    Tmux("send-keys -t test " + name + " Enter");
  }
  bool BackInMinicom() {
    return WaitFor(kSeconds, [&] {
      const std::string pane = Pane();
      return pane.find("CTRL-A Z for help") != std::string::npos &&
             pane.find("Press Selection") == std::string::npos;
    });
  }
  fs::path MakeSettingsFolder() {
    const fs::path settings = dir() / "settings";
    fs::create_directories(settings / "UP");
    WriteFile(settings / "VARLISK.DAT", "1\r\n57600\r\nIN\\\r\nUP\\\r\nTRUE\r\n");
    return settings;
  }
};

TEST_F(MinicomInTmux, TheDownloadEntryRunsTheLauncherOnMinicomsPort) {
  // A port name of its own: minicom locks it by that name.
  testing::NullModem line(dir(), "minicom-line-" + std::to_string(getpid()), "far-end");
  ASSERT_TRUE(line.ok());
  const fs::path settings = MakeSettingsFolder();
  testing::RecordingProgram jmodem("JMODEM");
  jmodem.recordVariable = "VARLISK_COM1";
  testing::WriteRecordingProgram(settings / "JMODEM", jmodem, dir() / "runs");

  StartLauncherFromMinicom(line, settings);
  if (HasFatalFailure()) return;
  EXPECT_NE(Pane().find("Initializing Comport 1 At 57600 Baud For Jmodem Send Or Receive"),
            std::string::npos)
      << Pane();
  Send("A.ZIP");
  ASSERT_TRUE(WaitFor(kSeconds, [&] {
    return testing::ReadRecord(dir() / "runs") ==
           std::vector<std::string>{"JMODEM<" + line.local().string() + ">[S1][UP\\A.ZIP]"};
  })) << Pane();

  // Back in minicom, which still reads its port.
  ASSERT_TRUE(BackInMinicom()) << Pane();
  {
    std::ofstream farEnd(line.far(), std::ios::binary);
    farEnd << "HELLO FROM THE FAR END\r\n";
  }
  EXPECT_TRUE(PaneShows("HELLO FROM THE FAR END")) << Pane();
}

// The whole path of a newcomer: minicom's entry, the launcher, the installed ZMODEM stand-in,
// and rz at the far end of minicom's line.
TEST_F(MinicomInTmux, ASendFromTheEntryMovesTheFileOverMinicomsLine) {
  testing::NullModem line(dir(), "minicom-line-" + std::to_string(getpid()), "far-end");
  ASSERT_TRUE(line.ok());
  ASSERT_TRUE(testing::ProgramOnPath("rz")) << "rz is missing: run scripts/ensure-packages";
  const fs::path settings = MakeSettingsFolder();
  const std::string bytes = testing::TransferPattern(40000, 4);
  WriteFile(settings / "UP" / "A.BIN", bytes);
  fs::create_directories(dir() / "far");
  testing::Child farEnd({.arguments = {"rz", "--binary", "--keep-uppercase"},
                         .folder = dir() / "far",
                         .input = line.far(),
                         .output = line.far(),
                         .errors = dir() / "far.err"});

  StartLauncherFromMinicom(line, settings);
  if (HasFatalFailure()) return;
  Send("A.BIN");
  EXPECT_TRUE(
      WaitFor(kSeconds, [&] { return testing::ReadWholeFile(dir() / "far" / "A.BIN") == bytes; }))
      << Pane() << testing::ReadWholeFile(dir() / "far.err");
  EXPECT_TRUE(BackInMinicom()) << Pane();
}

}  // namespace
}  // namespace varlisk
