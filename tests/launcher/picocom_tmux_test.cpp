// The launcher started from picocom in one step, as a picocom user tries it first: picocom's own
// send command (C-a C-s) runs the installed entry, which takes the terminal from the
// controlling tty and the line from picocom's port; a send moves the file to rz at the far end
// of picocom's line, and picocom has the line again afterwards.

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "tests/support/process/host_programs.h"
#include "tests/support/process/installed_program_test.h"
#include "tests/support/process/recording_program.h"
#include "tests/support/terminal/tmux_pane.h"

namespace varlisk {
namespace {

namespace fs = std::filesystem;
using testing::WaitFor;
using testing::WriteFile;

class PicocomInTmux : public testing::InstalledProgramTest {
 protected:
  PicocomInTmux() : InstalledProgramTest({"picocom", "socat", "cmake", "rz"}) {}
};

TEST_F(PicocomInTmux, ItsSendCommandRunsTheLauncherAndASendMovesTheFile) {
  testing::NullModem line(dir(), "picocom-line-" + std::to_string(getpid()), "far-end");
  ASSERT_TRUE(line.ok());
  const fs::path settings = dir() / "settings";
  fs::create_directories(settings / "UP");
  WriteFile(settings / "VARLISK.DAT", "1\r\n57600\r\nIN\\\r\nUP\\\r\nTRUE\r\n");
  const std::string bytes = testing::TransferPattern(30000, 7);
  WriteFile(settings / "UP" / "A.BIN", bytes);
  fs::create_directories(dir() / "far");
  testing::Child farEnd({.arguments = {"rz", "--binary", "--keep-uppercase"},
                         .folder = dir() / "far",
                         .input = line.far(),
                         .output = line.far(),
                         .errors = dir() / "far.err"});

  // The installed programs on PATH, as after the README's install.
  // HOME is the test's: picocom keeps the history of its file prompt there.
  StartScript("cd '" + dir().string() + "' && HOME='" + dir().string() + "' PATH='" +
                  bin_.string() + ":/usr/local/bin:/usr/bin:/bin' VARLISK_FOLDER='" +
                  settings.string() +
                  "' TERM=xterm-256color picocom --send-cmd varlisk-picocom -b 57600 '" +
                  line.local().string() + "'; sleep 60",
              80, 25, "env -u COMSPEC -u VARLISK_COM1");
  ASSERT_TRUE(PaneShows("Terminal ready")) << Pane();
  Tmux("send-keys -t test C-a C-s");
  ASSERT_TRUE(PaneShows("*** file:")) << Pane();
  Tmux("send-keys -t test Enter");
  ASSERT_TRUE(PaneShows("Press Selection (1, 2, 3) to Begin Jmodem Transfer")) << Pane();
  Tmux("send-keys -t test 1");
  ASSERT_TRUE(PaneShows("Enter The Name Of The File To Send:")) << Pane();
  Tmux("send-keys -t test A.BIN Enter");
  EXPECT_TRUE(
      WaitFor(kSeconds, [&] { return testing::ReadWholeFile(dir() / "far" / "A.BIN") == bytes; }))
      << Pane() << testing::ReadWholeFile(dir() / "far.err");
  // Back in picocom, which reads its port again.
  ASSERT_TRUE(PaneShows("*** exit status: 0 ***")) << Pane();
  EXPECT_EQ(Pane().find("Press Selection"), std::string::npos) << Pane();
}

}  // namespace
}  // namespace varlisk
