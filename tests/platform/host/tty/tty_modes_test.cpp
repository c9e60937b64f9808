// Settings applied and read back on a real pty, and on devices that refuse them: a failure is a
// result naming the call or the part the device kept, never a silent success.

#include "platform/host/tty/tty_modes.h"

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <string>

namespace varlisk::host {
namespace {

class TtyModesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(openpty(&master_, &slave_, nullptr, nullptr, nullptr), 0);
    ASSERT_EQ(tcgetattr(slave_, &found_), 0);
  }
  void TearDown() override {
    ReplaceTtySetModesCall(&::tcsetattr);
    close(slave_);
    close(master_);
  }

  int master_ = -1;
  int slave_ = -1;
  termios found_{};
};

termios Raw(termios modes) {
  cfmakeraw(&modes);
  modes.c_cc[VMIN] = 1;
  modes.c_cc[VTIME] = 0;
  return modes;
}

TEST_F(TtyModesTest, ModesThatTookAreAppliedAndReadBack) {
  const termios raw = Raw(found_);
  const TtyModesResult result = ApplyTtyModes(slave_, TCSANOW, raw);
  EXPECT_TRUE(result.ok());
  EXPECT_EQ(TtyModesProblem(result), "");
  termios now{};
  ASSERT_EQ(tcgetattr(slave_, &now), 0);
  EXPECT_EQ(now.c_lflag & ICANON, 0u);
}

// A pty runs eight bits without parity. Asked for seven bits with even parity and nothing else
// it can change, it refuses the call (this kernel says EINVAL when no part took); with a change
// it can make as well, the call succeeds and the pty keeps
// its own framing: by default no failure (the framing is the device's to choose), and named
// when the comparison is asked to include it.
TEST_F(TtyModesTest, FramingAPtyCannotRunIsRefusedOrKept) {
  termios sevenEven = found_;
  sevenEven.c_cflag = (sevenEven.c_cflag & ~static_cast<tcflag_t>(CSIZE)) | CS7 | PARENB;
  // Older kernels take the call and force the framing: then no failure either.
  const TtyModesResult refused = ApplyTtyModes(slave_, TCSANOW, sevenEven);
  if (!refused.ok()) {
    EXPECT_EQ(refused.step, TtyModesStep::kSetRefused);
    EXPECT_EQ(TtyModesProblem(refused), std::string("tcsetattr: ") + strerror(EINVAL));
  }

  sevenEven.c_cflag ^= HUPCL;
  EXPECT_TRUE(ApplyTtyModes(slave_, TCSANOW, sevenEven).ok());
  sevenEven.c_cflag ^= HUPCL;
  const TtyModesResult strict =
      ApplyTtyModes(slave_, TCSANOW, sevenEven, kComparedControlFlags | CSIZE | PARENB);
  EXPECT_EQ(strict.step, TtyModesStep::kNotKept);
  EXPECT_EQ(strict.kept, TtyModesPart::kControlModes);
  EXPECT_EQ(TtyModesProblem(strict),
            "the device kept its own control modes (modem lines, hardware flow control, hang-up "
            "on close)");
}

TEST(TtyModes, ADescriptorThatIsNoTtyIsNamed) {
  const int notTty = open("/dev/null", O_RDWR | O_CLOEXEC);
  ASSERT_GE(notTty, 0);
  termios modes{};
  const TtyModesResult result = ApplyTtyModes(notTty, TCSANOW, modes);
  close(notTty);
  EXPECT_EQ(result.step, TtyModesStep::kSetRefused);
  EXPECT_EQ(result.error, ENOTTY);
  EXPECT_EQ(TtyModesProblem(result), std::string("tcsetattr: ") + strerror(ENOTTY));
}

TEST(TtyModes, EachStepHasItsWords) {
  EXPECT_EQ(TtyModesProblem({TtyModesStep::kReadBackRefused, EIO, TtyModesPart::kNone}),
            std::string("tcgetattr after tcsetattr: ") + strerror(EIO));
  EXPECT_EQ(TtyModesProblem({TtyModesStep::kReadRefused, EBADF, TtyModesPart::kNone}),
            std::string("tcgetattr: ") + strerror(EBADF));
}

// Devices the kernel has no pty for, played by the call that sets the modes.
int RefuseWithIoError(int, int, const termios*) {
  errno = EIO;
  return -1;
}
// Succeeds, as tcsetattr does when any part took, but the echo stays on.
int KeepEcho(int fd, int when, const termios* wanted) {
  termios taken = *wanted;
  taken.c_lflag |= ECHO;
  return tcsetattr(fd, when, &taken);
}
// Output processing and the minimum read stay as they were.
int KeepOutputProcessing(int fd, int when, const termios* wanted) {
  termios taken = *wanted;
  taken.c_oflag |= OPOST;
  return tcsetattr(fd, when, &taken);
}
int KeepMinimumRead(int fd, int when, const termios* wanted) {
  termios taken = *wanted;
  taken.c_cc[VMIN] = 0;
  return tcsetattr(fd, when, &taken);
}
int KeepFlowControl(int fd, int when, const termios* wanted) {
  termios taken = *wanted;
  taken.c_iflag |= IXON;
  return tcsetattr(fd, when, &taken);
}
// Interrupted once by a signal, then takes everything.
int interruptions = 0;
int InterruptedOnce(int fd, int when, const termios* wanted) {
  if (interruptions++ == 0) {
    errno = EINTR;
    return -1;
  }
  return tcsetattr(fd, when, wanted);
}

TEST_F(TtyModesTest, EveryRefusalIsNamed) {
  struct Case {
    const char* device;
    TtySetModesCall call;
    TtyModesStep step;
    TtyModesPart kept;
    std::string problem;
  };
  const Case cases[] = {
      {"refuses", &RefuseWithIoError, TtyModesStep::kSetRefused, TtyModesPart::kNone,
       std::string("tcsetattr: ") + strerror(EIO)},
      {"keeps echo", &KeepEcho, TtyModesStep::kNotKept, TtyModesPart::kLocalModes,
       "the device kept its own local modes (echo, line editing, signal keys)"},
      {"keeps output processing", &KeepOutputProcessing, TtyModesStep::kNotKept,
       TtyModesPart::kOutputModes, "the device kept its own output modes (line end translation)"},
      {"keeps minimum read", &KeepMinimumRead, TtyModesStep::kNotKept,
       TtyModesPart::kControlCharacters,
       "the device kept its own control characters (interrupt, erase, minimum read)"},
      {"keeps flow control", &KeepFlowControl, TtyModesStep::kNotKept, TtyModesPart::kInputModes,
       "the device kept its own input modes (flow control, carriage return handling)"},
      {"interrupted once", &InterruptedOnce, TtyModesStep::kApplied, TtyModesPart::kNone, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.device);
    ASSERT_EQ(tcsetattr(slave_, TCSANOW, &found_), 0);
    interruptions = 0;
    ReplaceTtySetModesCall(c.call);
    const TtyModesResult result = ApplyTtyModes(slave_, TCSANOW, Raw(found_));
    ReplaceTtySetModesCall(&::tcsetattr);
    EXPECT_EQ(result.step, c.step);
    EXPECT_EQ(result.kept, c.kept);
    EXPECT_EQ(TtyModesProblem(result), c.problem);
  }
}

}  // namespace
}  // namespace varlisk::host
