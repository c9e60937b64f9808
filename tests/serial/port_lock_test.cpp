// The port is ours alone: the host line locks its device as picocom does, and refuses one that
// another program holds, saying which; the program that started us shares its line with us.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "platform/host/interfaces/clock.h"
#include "platform/host/serial/device_holder.h"
#include "platform/host/serial/tty_serial_line.h"
#include "tests/support/process/host_programs.h"
#include "tests/support/process/recording_program.h"
#include "tests/support/serial/line_holder.h"
#include "tests/support/serial/serial_pty.h"
#include "tests/support/terminal/tmux_pane.h"

namespace varlisk {
namespace {

using testing::Child;
using testing::LineHolder;
using testing::PtyPair;

class PortLockTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(pty.ok()); }
  // The line opened as the UART's first register access opens it.
  bool Open() {
    host::LineFound found;
    return line->Open(found);
  }
  // picocom on the pty with a terminal of its own; its errors go to a file.
  std::unique_ptr<Child> StartPicocom() {
    return std::make_unique<Child>(
        testing::ChildLaunch{.arguments = {"picocom", "-q", pty.slaveName()},
                             .input = keys.slaveName(),
                             .output = keys.slaveName(),
                             .errors = folder / "picocom.err"});
  }

  PtyPair pty;
  PtyPair keys;
  testing::TempFolder folder;
  host::MonotonicClock clock;
  std::unique_ptr<host::TtySerialLine> line =
      std::make_unique<host::TtySerialLine>(pty.slaveName(), clock);
};

TEST_F(PortLockTest, ADeviceHeldByAnotherProgramIsRefusedWithItsName) {
  struct Case {
    const char* name;  // the holder's command name; none: nobody
    bool flockIt;
    const char* shown;  // what OpenProblem says after "held by "; none: it opens
  };
  const Case cases[] = {
      {nullptr, false, nullptr},
      {"lineholder", true, "lineholder"},
      {"lineopener", false, nullptr},  // open but not locked: not a claim
      {"bad\x1b]2;x\a", true, "bad?]2;x?"},
      // CSI as one byte: a C1 control to an 8-bit terminal, no character to a UTF-8 one.
      {"raw\x9b"
       "2J",
       true, "raw?2J"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name ? c.name : "nobody");
    line = std::make_unique<host::TtySerialLine>(pty.slaveName(), clock);
    std::optional<LineHolder> holder;
    if (c.name != nullptr) {
      holder.emplace(pty.slaveName(), c.name, c.flockIt);
      ASSERT_TRUE(holder->ready());
    }
    const bool opened = Open();
    EXPECT_EQ(opened, c.shown == nullptr);
    EXPECT_EQ(line->isOpen(), opened);
    if (c.shown == nullptr) {
      EXPECT_STREQ(line->OpenProblem(), "");
    } else {
      EXPECT_EQ(std::string(line->OpenProblem()), std::string("held by ") + c.shown + " (process " +
                                                      std::to_string(holder->pid()) + ")");
    }
  }
}

// Started from a communications program's menu: the program that holds the port is one of our
// ancestors (here: we hold it ourselves, on a descriptor of our own), and the line is shared.
TEST_F(PortLockTest, ALockOfOurOwnOrOfAnAncestorIsShared) {
  const int fd = open(pty.slaveName().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
  EXPECT_TRUE(Open());
  EXPECT_STREQ(line->OpenProblem(), "");
  close(fd);
}

TEST_F(PortLockTest, PicocomAndTheLineKeepOffEachOthersPort) {
  if (!testing::ProgramOnPath("picocom")) GTEST_SKIP() << "picocom is not installed";
  ASSERT_TRUE(keys.ok());
  // The line holds the port: picocom, which honours the lock, will not start on it.
  ASSERT_TRUE(Open());
  {
    const std::unique_ptr<Child> picocom = StartPicocom();
    EXPECT_EQ(picocom->Wait(60), 1);
    EXPECT_NE(testing::ReadWholeFile(folder / "picocom.err").find("cannot lock"),
              std::string::npos);
  }
  // The lock goes with the line.
  line.reset();
  line = std::make_unique<host::TtySerialLine>(pty.slaveName(), clock);
  const std::unique_ptr<Child> picocom = StartPicocom();
  // Looked at without opening: a lock of ours taken meanwhile would make picocom give up.
  ASSERT_TRUE(testing::WaitFor(60, [&] {
    return host::ForeignHolder(pty.slaveName()).pid == picocom->pid();
  })) << testing::ReadWholeFile(folder / "picocom.err");
  EXPECT_FALSE(Open());
  const std::string problem = line->OpenProblem();
  EXPECT_EQ(problem.rfind("held by picocom (process ", 0), 0u) << problem;
  EXPECT_FALSE(picocom->Wait(0.1).has_value()) << "picocom runs on";
}

}  // namespace
}  // namespace varlisk
