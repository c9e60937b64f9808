/*
 * Starts the launcher from a shell in a tmux pane and follows it from outside, through small files
 * in the test's folder and through stty. SetUp notes the line's modes before Start can change
 * them, since LineTaken compares against that first reading.
 */
#include "tests/support/launcher/launcher_pane.h"

#include <filesystem>
#include <fstream>

#include "tests/support/process/recording_program.h"

namespace varlisk::testing {

namespace fs = std::filesystem;

void LauncherPaneTest::SetUp() {
  TmuxProgramTest::SetUp();
  // A skip in the base class only returns from its own SetUp, so it has to be checked here.
  if (IsSkipped()) return;
  if (!pty_.ok()) GTEST_SKIP() << "no pseudo-terminal to stand in for COM1";
  lineBefore_ = LineNow();
  WriteRecordingProgram(dir() / "JMODEM", RecordingProgram("jmodem"), dir() / "runs");
}

// The inner sh writes its own number to pid and gets the program's path as $0. When wrap ends in
// exec, the launcher takes over that same process, so the number noted is the launcher's.
void LauncherPaneTest::Start(const std::string& settings, const std::string& environment,
                             const std::string& wrap, const std::string& pipe) {
  WriteFile(dir() / "VARLISK.DAT", settings);
  // No COMSPEC: the interpreter stand-in built beside the launcher runs JMODEM from this folder.
  // No core files from the signals that dump one.
  StartScript("ulimit -c 0; " +
              NotedRun("unset COMSPEC; " + environment + " VARLISK_COM1='" + pty_.slaveName() +
                       "' VARLISK_COM2=none sh -c 'echo $$ > pid; " + wrap + " \"$0\"' '" +
                       program_.string() + "'" + pipe));
}

namespace {

// Waits for a process number written into the file; 0 when none comes.
int NumberWrittenTo(const std::filesystem::path& file) {
  int number = 0;
  WaitFor([&] {
    const std::string text = ReadWholeFile(file);
    // A file can exist before its number is in it; empty text counts as 0 and the wait goes on.
    number = text.empty() ? 0 : std::stoi(text);
    return number > 0;
  });
  return number;
}

}  // namespace

int LauncherPaneTest::LauncherPid() {
  return NumberWrittenTo(dir() / "pid");
}

// The number comes back through a reference because the ASSERT macros need a function that returns
// void.
void LauncherPaneTest::SendToANotingTransfer(int& transfer) {
  ASSERT_TRUE(PaneShows("Press Selection")) << Pane();
  Keys("1");
  ASSERT_TRUE(PaneShows("Enter The Name Of The File To Send:")) << Pane();
  Keys("A.ZIP Enter");
  transfer = NumberWrittenTo(dir() / "transfer");
  ASSERT_GT(transfer, 0);
}

bool LauncherPaneTest::Ended() const {
  // Size is checked too, since a shell redirection creates the file before anything is written to
  // it.
  return fs::exists(dir() / "after") && fs::file_size(dir() / "after") > 0;
}

std::string LauncherPaneTest::ExitStatus() const {
  return ReadWholeFile(dir() / "rc");
}
std::string LauncherPaneTest::TerminalBefore() const {
  return ReadWholeFile(dir() / "before");
}
std::string LauncherPaneTest::TerminalAfter() const {
  return ReadWholeFile(dir() / "after");
}

std::string LauncherPaneTest::PaneTty() {
  std::string tty = Tmux("display-message -p -t test '#{pane_tty}'");
  while (!tty.empty() && (tty.back() == '\n' || tty.back() == '\r')) tty.pop_back();
  return tty;
}

std::string LauncherPaneTest::TerminalNow() {
  return CommandOutput("stty -g -F '" + PaneTty() + "'");
}

std::string LauncherPaneTest::LineNow() const {
  const std::string modes = CommandOutput("stty -a -F '" + pty_.slaveName() + "'");
  // The output opens with the speed: "speed 9600 baud; rows 0;" leaves " rows 0;". Text without a
  // semicolon is returned whole.
  const size_t speedEnd = modes.find(';');
  return speedEnd == std::string::npos ? modes : modes.substr(speedEnd + 1);
}

bool LauncherPaneTest::LineTaken() const {
  return WaitFor([&] { return LineNow() != lineBefore_; });
}

}  // namespace varlisk::testing
