// What the line knows of its device's modes between changes: a change that asks for what the
// device already has is not made, and every change made is read back; whatever another program
// may have done meanwhile (a child we ran, a program that ran while the machine slept, the shell
// during a stop) is read again before the next change builds on it.

#include <gtest/gtest.h>
#include <termios.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/host/interfaces/clock.h"
#include "platform/host/process/process.h"
#include "platform/host/serial/tty_serial_line.h"
#include "platform/host/signals/stop_actions.h"
#include "platform/host/tty/tty_modes.h"
#include "tests/support/serial/serial_pty.h"

namespace varlisk::host {
namespace {

// The modes each change asked the device for, in order.
std::vector<termios> asked;
int RecordAndSet(int fd, int when, const termios* wanted) {
  asked.push_back(*wanted);
  return tcsetattr(fd, when, wanted);
}
// Takes everything but raw input: the echo stays on.
int KeepEcho(int fd, int when, const termios* wanted) {
  asked.push_back(*wanted);
  termios taken = *wanted;
  taken.c_lflag |= ECHO;
  return tcsetattr(fd, when, &taken);
}

constexpr LineSettings k9600EightNone{9600, 8, Parity::kNone, 1, false};
constexpr LineSettings k19200EightNone{19200, 8, Parity::kNone, 1, false};

// Public: the cases' steps are handed the fixture.
class TtySerialLineModesTest : public ::testing::Test {
 public:
  void SetUp() override {
    ASSERT_TRUE(pty.ok());
    asked.clear();
    line = std::make_unique<TtySerialLine>(pty.slaveName(), clock);
    ASSERT_TRUE(line->Open(found)) << line->OpenProblem();
    ReplaceTtySetModesCall(&RecordAndSet);
  }
  void TearDown() override {
    ReplaceTtySetModesCall(&::tcsetattr);
    line.reset();
  }
  termios Now() const {
    termios now{};
    EXPECT_EQ(tcgetattr(pty.slave(), &now), 0);
    return now;
  }
  // stty on the line's device, as a program of someone else's runs it.
  void SttyOutside(const std::string& settings) const {
    const std::string command = "stty -F '" + pty.slaveName() + "' " + settings;
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
  }

  testing::PtyPair pty;
  MonotonicClock clock;
  LineFound found;
  std::unique_ptr<TtySerialLine> line;
};

TEST_F(TtySerialLineModesTest, AChangeToWhatTheDeviceHasIsNotMadeAndOneMadeIsReadBack) {
  line->Apply(k9600EightNone);
  ASSERT_FALSE(asked.empty());
  EXPECT_EQ(Now().c_lflag & ICANON, 0u);
  EXPECT_EQ(cfgetospeed(&asked.back()), B9600);

  // The framing and the rate again, and a DTR that stays as it is: nothing to ask.
  asked.clear();
  line->Apply(LineSettings{9600, 8, Parity::kNone, 1, false});
  line->SetModemControl(ModemControl{true, true});
  line->SetModemControl(ModemControl{true, false});
  EXPECT_TRUE(asked.empty()) << asked.size() << " changes asked for";

  // A real change is made, and what the device kept is what the next change starts from.
  line->Apply(k19200EightNone);
  ASSERT_FALSE(asked.empty());
  const termios now = Now();
  EXPECT_EQ(cfgetospeed(&now), B19200);
  EXPECT_EQ(line->rateReadBack(), 19200u);
  EXPECT_EQ(line->SettingsProblem(), "");

  // A device that keeps part of a change: the part is found by the read-back and named.
  line.reset();
  asked.clear();
  ReplaceTtySetModesCall(&::tcsetattr);
  line = std::make_unique<TtySerialLine>(pty.slaveName(), clock);
  ASSERT_TRUE(line->Open(found));
  ReplaceTtySetModesCall(&KeepEcho);
  line->Apply(k9600EightNone);
  EXPECT_EQ(line->SettingsProblem(),
            "raw mode not set: the device kept its own local modes (echo, line editing, signal "
            "keys)");
  EXPECT_NE(Now().c_lflag & ECHO, 0u) << "the echo the device kept";
}

TEST_F(TtySerialLineModesTest, WhatAnotherProgramLeftIsWhatTheNextChangeBuildsOn) {
  struct Case {
    const char* who;
    void (*between)(TtySerialLineModesTest& test);
    bool ixonAfter;  // what the next change leaves: the other program's flow control, or ours
  };
  const Case cases[] = {
      // A transfer program run from the line's program: its modes stay until it is changed.
      {"a child we ran",
       [](TtySerialLineModesTest& test) {
         const RunOutcome run =
             RunAndWait("/usr/bin/stty", {"-F", test.pty.slaveName(), "ixon", "-echo"});
         ASSERT_EQ(run.failure, StartFailure::kNone);
         ASSERT_EQ(run.end.status, 0);
       },
       true},
      {"a program that ran while the machine slept",
       [](TtySerialLineModesTest& test) {
         test.line->BeforeWait(false);
         test.SttyOutside("ixon");
         test.line->AfterWait();
       },
       true},
      // The stop gives the line back and the continue takes ours back, whatever the shell did.
      {"the shell, during a stop",
       [](TtySerialLineModesTest& test) {
         RunStopGiveBacks();
         test.SttyOutside("ixon");
         RunStopTakeBacks();
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.who);
    line.reset();
    line = std::make_unique<TtySerialLine>(pty.slaveName(), clock);
    ASSERT_TRUE(line->Open(found));
    line->Apply(k9600EightNone);
    ASSERT_EQ(Now().c_iflag & IXON, 0u);
    c.between(*this);
    if (HasFatalFailure()) return;
    line->Apply(k19200EightNone);
    const termios now = Now();
    EXPECT_EQ(cfgetospeed(&now), B19200);
    EXPECT_EQ((now.c_iflag & IXON) != 0, c.ixonAfter);
    EXPECT_EQ(line->SettingsProblem(), "");
    // And the same after a DTR change, which reads the hang-up flag it changes.
    line->SetModemControl(ModemControl{false, true});
    EXPECT_EQ((Now().c_iflag & IXON) != 0, c.ixonAfter);
    EXPECT_NE(Now().c_cflag & HUPCL, 0u);
  }
}

}  // namespace
}  // namespace varlisk::host
