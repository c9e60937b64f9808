// The host tty given back: the communications program that started us finds its line as it left
// it (flow control, canonical mode, echo, output processing), with the rate and framing the
// program set and no hang-up while DTR is on. On a real pty, in-process and with the real
// program in a terminal.

#include <gtest/gtest.h>
#include <signal.h>
#include <termios.h>

#include <filesystem>
#include <optional>
#include <string>

#include "platform/devices/serial_ports.h"
#include "platform/dos/machine.h"
#include "platform/host/signals/cleanup.h"
#include "serial/tcq.h"
#include "serial/uart_driver.h"
#include "tests/support/serial/serial_pty.h"
#include "tests/support/terminal/tmux_pane.h"

namespace varlisk {
namespace {

using testing::PtyPair;

// What a communications program typically leaves on its line: hardware and software flow
// control, a cooked line, modem-line blocking (CLOCAL off), hang-up on close, 9600 bps.
termios SetCommunicationsProgramModes(int slave) {
  termios modes{};
  tcgetattr(slave, &modes);
  modes.c_iflag |= IXON | IXOFF | ICRNL;
  modes.c_oflag |= OPOST | ONLCR;
  modes.c_lflag |= ICANON | ECHO | ISIG;
  modes.c_cflag |= CRTSCTS | HUPCL | CREAD;
  modes.c_cflag &= ~static_cast<tcflag_t>(CLOCAL);
  modes.c_cc[VMIN] = 0;
  modes.c_cc[VTIME] = 5;
  cfsetospeed(&modes, B9600);
  cfsetispeed(&modes, B9600);
  tcsetattr(slave, TCSANOW, &modes);
  termios kept{};
  tcgetattr(slave, &kept);  // a pty may drop some of them; what it kept is what we compare
  return kept;
}

termios ModesOf(int slave) {
  termios modes{};
  tcgetattr(slave, &modes);
  return modes;
}

constexpr tcflag_t kNotNamedByAnyRegister = CRTSCTS | CLOCAL | CREAD;

void ExpectGivenBack(const termios& found, const termios& now) {
  EXPECT_EQ(now.c_iflag, found.c_iflag);
  EXPECT_EQ(now.c_oflag, found.c_oflag);
  EXPECT_EQ(now.c_lflag, found.c_lflag);
  EXPECT_EQ(now.c_cc[VMIN], found.c_cc[VMIN]);
  EXPECT_EQ(now.c_cc[VTIME], found.c_cc[VTIME]);
  EXPECT_EQ(now.c_cflag & kNotNamedByAnyRegister, found.c_cflag & kNotNamedByAnyRegister);
  // What the program set stays: 2400 bps, 8N1, and no hang-up while DTR is on.
  EXPECT_EQ(cfgetospeed(&now), speed_t{B2400});
  EXPECT_EQ(now.c_cflag & (CSIZE | PARENB | CSTOPB), tcflag_t{CS8});
  EXPECT_EQ(now.c_cflag & HUPCL, 0u);
}

void ExpectExactlyAsFound(const termios& found, const termios& now) {
  EXPECT_EQ(now.c_iflag, found.c_iflag);
  EXPECT_EQ(now.c_oflag, found.c_oflag);
  EXPECT_EQ(now.c_cflag, found.c_cflag);
  EXPECT_EQ(now.c_lflag, found.c_lflag);
  for (size_t i = 0; i < NCCS; ++i) EXPECT_EQ(now.c_cc[i], found.c_cc[i]) << "c_cc " << i;
}

// One run of the driver on COM2 = the pty's slave.
struct Session {
  explicit Session(const PtyPair& pty)
      : ports(machine, {"none", pty.slaveName(), "none", "none"}) {}

  StatusCode Open() {
    int16_t port = 2;
    int16_t size = 128;
    StatusCode status = -1;
    tcq.ComOpen(port, size, size, status);
    return status;
  }
  void SetLine() {
    Text parity = "N";
    int16_t dataBits = 8;
    int16_t stopBits = 1;
    tcq.ComSetFraming(parity, dataBits, stopBits);
    driver.UartSetRate(2400);
  }

  Machine machine;
  SerialPorts ports;
  UartDriver driver{machine};
  Tcq tcq{machine, driver};
};

TEST(PtyGivenBack, LineSettingsComeBackHoweverTheProgramEnds) {
  enum class End { kClosedAndGone, kSignalWhileOpen };
  for (const End end : {End::kClosedAndGone, End::kSignalWhileOpen}) {
    SCOPED_TRACE(end == End::kClosedAndGone ? "closed, then the machine goes"
                                            : "the clean-ups a signal runs, port still open");
    PtyPair pty;
    ASSERT_TRUE(pty.ok());
    const termios found = SetCommunicationsProgramModes(pty.slave());
    std::optional<Session> session(std::in_place, pty);
    ASSERT_EQ(session->Open(), kUartOpened);
    session->SetLine();
    // While the program runs the line is raw, with no flow control.
    const termios running = ModesOf(pty.slave());
    EXPECT_EQ(running.c_lflag & (ICANON | ECHO), 0u);
    EXPECT_EQ(running.c_iflag & (IXON | IXOFF), 0u);
    EXPECT_EQ(running.c_cflag & CRTSCTS, 0u);
    if (end == End::kClosedAndGone) {
      session->tcq.ComClose();
      session.reset();
    } else {
      host::RunCleanups();
    }
    ExpectGivenBack(found, ModesOf(pty.slave()));
    session.reset();  // and the normal way out after a signal changes nothing more
    ExpectGivenBack(found, ModesOf(pty.slave()));
  }
}

TEST(PtyGivenBack, FailedOpenLeavesTheTtyExactlyAsFound) {
  PtyPair pty;
  ASSERT_TRUE(pty.ok());
  const termios found = SetCommunicationsProgramModes(pty.slave());
  {
    Session session(pty);
    session.machine.dosMemory.RefuseAllocations(1);
    ASSERT_EQ(session.Open(), kUartNoMemory);
    ExpectExactlyAsFound(found, ModesOf(pty.slave()));
    session.SetLine();  // ignored: no port is open
    session.tcq.ComClose();
    ExpectExactlyAsFound(found, ModesOf(pty.slave()));
  }
  ExpectExactlyAsFound(found, ModesOf(pty.slave()));
}

// The real program in a terminal, its line on the pty, left by menu choice 3 or killed at the
// menu: the line is given back either way.
class ProgramGivesTheLineBack : public testing::TmuxProgramTest {
 protected:
  void SetUp() override {
    testing::TmuxProgramTest::SetUp();
    if (IsSkipped()) return;
    ASSERT_TRUE(pty_.ok());
  }
  void Start() {
    const std::filesystem::path dir = folder_.path();
    testing::WriteFile(dir / "VARLISK.DAT", "1\r\n2400\r\n\r\n\r\nFALSE\r\n");
    // The inner shell becomes the program, so its number is the program's.
    const std::string script = "cd '" + dir.string() + "' && VARLISK_COM1='" + pty_.slaveName() +
                               "' VARLISK_COM2=none sh -c 'echo $$ > pid; exec \"$0\"' '" +
                               program_.string() + "'; echo $? > rc; sleep 60";
    testing::WriteFile(dir / "run.sh", script + "\n");
    Tmux("new-session -d -s test -x 80 -y 25 \"TERM=xterm-256color sh '" +
         (dir / "run.sh").string() + "'\"");
  }
  bool Ended() {
    return testing::WaitFor([&] {
      const auto rc = folder_.path() / "rc";
      return std::filesystem::exists(rc) && std::filesystem::file_size(rc) > 0;
    });
  }
  PtyPair pty_;
};

TEST_F(ProgramGivesTheLineBack, AtExitAndWhenTerminatedAtTheMenu) {
  for (const bool terminated : {false, true}) {
    SCOPED_TRACE(terminated ? "SIGTERM at the menu" : "menu choice 3");
    const termios found = SetCommunicationsProgramModes(pty_.slave());
    std::filesystem::remove(folder_.path() / "rc");
    std::filesystem::remove(folder_.path() / "pid");
    Start();
    ASSERT_TRUE(testing::WaitFor([&] {
      return Pane().find("Press Selection") != std::string::npos;
    })) << Pane();
    EXPECT_EQ(ModesOf(pty_.slave()).c_lflag & ICANON, 0u);  // the program has the line
    if (terminated) {
      const int pid = std::stoi(testing::ReadWholeFile(folder_.path() / "pid"));
      ASSERT_EQ(kill(pid, SIGTERM), 0);
    } else {
      Tmux("send-keys -t test 3");
    }
    ASSERT_TRUE(Ended()) << Pane();
    EXPECT_EQ(testing::ReadWholeFile(folder_.path() / "rc"), terminated ? "143\n" : "0\n");
    ExpectGivenBack(found, ModesOf(pty_.slave()));
    Tmux("kill-session -t test");
  }
}

}  // namespace
}  // namespace varlisk
