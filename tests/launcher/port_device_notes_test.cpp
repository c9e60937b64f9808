// The built launcher told which device COM1 is: the system's console is never opened (its rate
// and modes stay as they were), and the notes after exit say so and name VARLISK_COM1; when
// VARLISK_COM1 is not set, they say which device the default made COM1.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "tests/support/process/host_programs.h"
#include "tests/support/process/program_run.h"
#include "tests/support/process/recording_program.h"
#include "tests/support/serial/serial_pty.h"
#include "tests/support/terminal/tmux_pane.h"

namespace varlisk {
namespace {

namespace fs = std::filesystem;
using testing::ReadWholeFile;
using testing::WriteFile;

constexpr double kRunSeconds = 60;

class PortDeviceNotes : public ::testing::Test {
 protected:
  void SetUp() override {
    program_ = testing::BuiltProgram("launcher/varlisk");
    if (program_.empty()) GTEST_SKIP() << "the launcher is not built (run through ctest)";
    ASSERT_TRUE(pty_.ok());
    WriteFile(folder_ / "VARLISK.DAT", "1\r\n9600\r\nD\\\r\nU\\\r\nFALSE\r\n");
    WriteFile(folder_ / "keys", "3");
  }
  // Runs the launcher to the exit choice; the notes it leaves on standard error.
  std::string Notes(const testing::EnvironmentChanges& environment) {
    const int status = testing::RunToEnd({.arguments = {program_.string()},
                                          .folder = folder_.path(),
                                          .input = folder_ / "keys",
                                          .output = folder_ / "screen",
                                          .errors = folder_ / "notes",
                                          .environment = environment},
                                         kRunSeconds);
    EXPECT_EQ(status, 0);
    return ReadWholeFile(folder_ / "notes");
  }
  // A console list in the form of /proc/consoles naming a device number.
  fs::path ConsoleListOf(unsigned deviceMajor, unsigned deviceMinor) {
    std::ostringstream line;
    line << "ttyTEST              -W- (EC p a)    " << deviceMajor << ':' << deviceMinor << "\n";
    WriteFile(folder_ / "consoles", line.str());
    return folder_ / "consoles";
  }

  testing::TempFolder folder_;
  testing::PtyPair pty_;
  fs::path program_;
};

TEST_F(PortDeviceNotes, TheConsoleIsNeverOpenedAndTheNoteNamesTheVariable) {
  struct stat seen {};
  ASSERT_EQ(stat(pty_.slaveName().c_str(), &seen), 0);
  termios before{};
  ASSERT_EQ(tcgetattr(pty_.slave(), &before), 0);
  const std::string notes = Notes(
      {{"VARLISK_COM1", pty_.slaveName()},
       {"VARLISK_CONSOLE_LIST", ConsoleListOf(major(seen.st_rdev), minor(seen.st_rdev)).string()}});
  EXPECT_NE(notes.find("varlisk: COM1 is " + pty_.slaveName() +
                       ": the system's console, which is never opened as a serial line; COM1 was "
                       "not opened: set VARLISK_COM1 to the device of the call\n"),
            std::string::npos)
      << notes;
  EXPECT_EQ(notes.find("the default"), std::string::npos) << notes;
  // Not opened: the launcher would have set it to 9600 bps, raw.
  termios after{};
  ASSERT_EQ(tcgetattr(pty_.slave(), &after), 0);
  EXPECT_EQ(cfgetospeed(&after), cfgetospeed(&before));
  EXPECT_EQ(after.c_lflag, before.c_lflag);
}

TEST_F(PortDeviceNotes, TheDefaultDeviceIsNamed) {
  // /dev/ttyS0 (4:64) listed as the console, as on many virtual machines: whatever this host
  // has there, it is not touched.
  const std::string notes = Notes(
      {{"VARLISK_COM1", std::nullopt}, {"VARLISK_CONSOLE_LIST", ConsoleListOf(4, 64).string()}});
  EXPECT_NE(notes.find("varlisk: COM1 was /dev/ttyS0, the default while VARLISK_COM1 is not set\n"),
            std::string::npos)
      << notes;
  if (fs::exists("/dev/ttyS0")) {
    EXPECT_NE(notes.find("varlisk: COM1 is /dev/ttyS0: the system's console"), std::string::npos)
        << notes;
  }
}

}  // namespace
}  // namespace varlisk
