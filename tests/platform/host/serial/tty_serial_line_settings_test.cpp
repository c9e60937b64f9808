// The line's settings on a pty whose tcsetattr is played by a device that refuses or keeps part
// of them: the first failure is kept and named for the user, never ignored.

#include <errno.h>
#include <gtest/gtest.h>
#include <termios.h>

#include <memory>
#include <string>

#include "platform/host/interfaces/clock.h"
#include "platform/host/serial/tty_serial_line.h"
#include "platform/host/signals/cleanup.h"
#include "platform/host/tty/tty_modes.h"
#include "tests/support/serial/serial_pty.h"

namespace varlisk::host {
namespace {

int RefuseWithIoError(int, int, const termios*) {
  errno = EIO;
  return -1;
}
// Takes everything but raw input: the echo stays on.
int KeepEcho(int fd, int when, const termios* wanted) {
  termios taken = *wanted;
  taken.c_lflag |= ECHO;
  return tcsetattr(fd, when, &taken);
}
// Takes everything but a new speed: the device runs at the one it had.
int KeepSpeed(int fd, int when, const termios* wanted) {
  termios now{};
  if (tcgetattr(fd, &now) != 0) return -1;
  termios taken = *wanted;
  cfsetospeed(&taken, cfgetospeed(&now));
  cfsetispeed(&taken, cfgetispeed(&now));
  return tcsetattr(fd, when, &taken);
}

constexpr LineSettings k9600EightNone{9600, 8, Parity::kNone, 1, false};

class TtySerialLineSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(pty.ok());
    OpenLine();
  }
  void OpenLine() {
    // The device's own rate before the program sets one.
    termios modes{};
    ASSERT_EQ(tcgetattr(pty.slave(), &modes), 0);
    cfsetospeed(&modes, B2400);
    cfsetispeed(&modes, B2400);
    ASSERT_EQ(tcsetattr(pty.slave(), TCSANOW, &modes), 0);
    line = std::make_unique<TtySerialLine>(pty.slaveName(), clock);
    LineFound found;
    ASSERT_TRUE(line->Open(found)) << line->OpenProblem();
  }
  void TearDown() override {
    ReplaceTtySetModesCall(&::tcsetattr);
    line.reset();
  }

  testing::PtyPair pty;
  MonotonicClock clock;
  std::unique_ptr<TtySerialLine> line;
};

TEST_F(TtySerialLineSettingsTest, SettingsAPtyTakesLeaveNothingToTell) {
  line->Apply(k9600EightNone);
  line->SetModemControl(ModemControl{true, true});
  line->SetModemControl(ModemControl{false, false});
  // A rate no standard code names, run through the custom-rate call.
  line->Apply(LineSettings{16457, 8, Parity::kNone, 1, false});
  EXPECT_EQ(line->SettingsProblem(), "");
}

TEST_F(TtySerialLineSettingsTest, TheFirstChangeNotTakenIsNamed) {
  struct Case {
    const char* device;
    TtySetModesCall call;
    std::string problem;
  };
  const Case cases[] = {
      {"keeps echo", &KeepEcho,
       "raw mode not set: the device kept its own local modes (echo, line editing, signal keys)"},
      // The rate goes first: it is what the far end notices.
      {"refuses everything", &RefuseWithIoError,
       "the device runs at 2400 bps, not the 9600 bps the program set"},
      {"keeps its speed", &KeepSpeed,
       "the device runs at 2400 bps, not the 9600 bps the program set"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.device);
    line.reset();
    OpenLine();
    ReplaceTtySetModesCall(c.call);
    line->Apply(k9600EightNone);
    EXPECT_EQ(line->SettingsProblem(), c.problem);
    ReplaceTtySetModesCall(&::tcsetattr);
  }
}

TEST_F(TtySerialLineSettingsTest, ARefusedHangUpChangeIsNamed) {
  line->Apply(k9600EightNone);
  ReplaceTtySetModesCall(&RefuseWithIoError);
  line->SetModemControl(ModemControl{false, true});  // DTR drops: HUPCL goes on
  EXPECT_EQ(line->SettingsProblem(),
            std::string("hang-up on close not changed: tcsetattr: ") + strerror(EIO));
}

// The give-back a signal handler runs keeps its failure as a code; the words come after.
TEST_F(TtySerialLineSettingsTest, AGiveBackRefusedInTheCleanUpIsKept) {
  line->Apply(k9600EightNone);
  ASSERT_EQ(line->SettingsProblem(), "");
  ReplaceTtySetModesCall(&RefuseWithIoError);
  RunCleanups();
  EXPECT_EQ(line->SettingsProblem(),
            std::string("settings not given back: tcsetattr: ") + strerror(EIO));
}

}  // namespace
}  // namespace varlisk::host
