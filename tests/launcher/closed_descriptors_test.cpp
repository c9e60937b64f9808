// The launcher started with standard descriptors closed, a pty as COM1 and a far end that types:
// the line is never the keyboard, and nothing of ours or of the child's goes out on it.

#include <gtest/gtest.h>
#include <termios.h>

#include <string>
#include <vector>

#include "tests/support/process/host_processes.h"
#include "tests/support/process/program_run.h"
#include "tests/support/process/recording_program.h"
#include "tests/support/serial/serial_pty.h"
#include "tests/support/terminal/tmux_pane.h"

namespace varlisk {
namespace {

namespace fs = std::filesystem;
using testing::ProgramStart;
using testing::RunningProgram;

enum class Interpreter {
  kTalking,  // writes to its standard output and error, then records its arguments
  kMissing,  // cannot be started: the launcher's failure report
};

struct ClosedCase {
  const char* name;
  std::vector<int> closed;
  std::string keys;  // on standard input when it is open
  Interpreter interpreter;
};

void PrintTo(const ClosedCase& c, std::ostream* os) {
  *os << c.name;
}

const ClosedCase kClosedCases[] = {
    {"Input", {0}, "", Interpreter::kTalking},
    {"OutputWithTheFailureReport", {1}, "1A.ZIP\r", Interpreter::kMissing},
    {"OutputWithTheChildTalking", {1}, "1A.ZIP\r", Interpreter::kTalking},
    {"Error", {2}, "1A.ZIP\r", Interpreter::kTalking},
    {"All", {0, 1, 2}, "", Interpreter::kTalking},
    {"AllWithTheFailureReport", {0, 1, 2}, "", Interpreter::kMissing},
};

class ClosedStandardDescriptorsTest : public ::testing::TestWithParam<ClosedCase> {};

TEST_P(ClosedStandardDescriptorsTest, TheLineIsNeitherKeyboardNorScreen) {
  const ClosedCase& c = GetParam();
  const fs::path program = testing::BuiltProgram("launcher/varlisk");
  if (program.empty()) GTEST_SKIP() << "the launcher is not built";
  testing::PtyPair pty;
  if (!pty.ok()) GTEST_SKIP() << "no pseudo-terminal to stand in for COM1";
  // The line as a communications program leaves it, without echo: the far end's keys may reach
  // the tty after the launcher has given its modes back, and the kernel's echo of them is not
  // output of ours.
  termios modes{};
  ASSERT_EQ(tcgetattr(pty.slave(), &modes), 0);
  modes.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL);
  ASSERT_EQ(tcsetattr(pty.slave(), TCSANOW, &modes), 0);
  testing::TempFolder folder;
  testing::WriteFile(folder / "VARLISK.DAT", "1\r\n9600\r\nDOWN\\\r\nUP\\\r\nTRUE\r\n");
  // Notes which of its standard descriptors are open before it talks on them.
  testing::WriteFile(
      folder / "comspec",
      "#!/bin/sh\nopen=\nfor fd in 0 1 2; do [ -e /proc/$$/fd/$fd ] && open=$open$fd; "
      "done\necho child-out\necho child-err >&2\nprintf '%s' \"$open\" >> '" +
          (folder / "runs").string() + "'\nfor a in \"$@\"; do printf '[%s]' \"$a\"; done >> '" +
          (folder / "runs").string() + "'\necho >> '" + (folder / "runs").string() + "'\n");
  fs::permissions(folder / "comspec", fs::perms::owner_all);
  const std::string comspec = c.interpreter == Interpreter::kTalking
                                  ? (folder / "comspec").string()
                                  : (folder / "no-such-interpreter").string();

  ProgramStart start;
  start.program = program;
  start.folder = folder.path();
  start.environment = {{"COMSPEC", comspec},
                       {"VARLISK_COM1", pty.slaveName()},
                       {"VARLISK_COM2", "none"},
                       {"TERM", "xterm-256color"}};
  start.closed = c.closed;
  start.input = c.keys;
  RunningProgram run(start);
  ASSERT_TRUE(run.started());
  // The far end types a menu choice and a name as soon as the line is set up.
  bool typed = false;
  testing::WaitFor([&] {
    if (!pty.Report().canonical) {
      pty.Write("1EVIL.TXT\r");
      typed = true;
    }
    return typed || !testing::ProcessAlive(run.pid());
  });
  EXPECT_TRUE(run.Wait().has_value()) << "the launcher still runs";

  for (const std::string& line : testing::ReadRecord(folder / "runs")) {
    EXPECT_EQ(line.find("EVIL"), std::string::npos) << "the far end chose: " << line;
    // The child finds 0, 1 and 2 open, as a program expects: its own files never take them.
    EXPECT_EQ(line.substr(0, 3), "012") << line;
  }
  EXPECT_EQ(pty.Read(1, 200), "") << "our output went out on the line";
}

INSTANTIATE_TEST_SUITE_P(Closed, ClosedStandardDescriptorsTest, ::testing::ValuesIn(kClosedCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace varlisk
