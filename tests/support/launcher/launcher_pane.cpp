#include "tests/support/launcher/launcher_pane.h"

#include <filesystem>
#include <fstream>

#include "tests/support/process/recording_program.h"

namespace varlisk::testing {

namespace fs = std::filesystem;

char ProcessState(int pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  if (pid <= 0 || !std::getline(stat, text)) return 0;
  const size_t close = text.rfind(')');
  return close != std::string::npos && close + 2 < text.size() ? text[close + 2] : 0;
}

void LauncherPaneTest::SetUp() {
  TmuxProgramTest::SetUp();
  if (IsSkipped()) return;
  if (!pty_.ok()) GTEST_SKIP() << "no pseudo-terminal to stand in for COM1";
  lineBefore_ = LineNow();
  WriteRecordingProgram(dir() / "JMODEM", RecordingProgram("jmodem"), dir() / "runs");
}

void LauncherPaneTest::Start(const std::string& settings, const std::string& environment,
                             const std::string& wrap, const std::string& pipe) {
  WriteFile(dir() / "VARLISK.DAT", settings);
  // No COMSPEC: the interpreter stand-in built beside the launcher runs JMODEM from this folder.
  // No core files from the signals that dump one.
  const std::string script = "cd '" + dir().string() + "' && ulimit -c 0 && stty -g > before; " +
                             "unset COMSPEC; " + environment + " VARLISK_COM1='" +
                             pty_.slaveName() + "' VARLISK_COM2=none sh -c 'echo $$ > pid; " +
                             wrap + " \"$0\"' '" + program_.string() + "'" + pipe +
                             "; echo $? > rc; stty -g > after; sleep 60";
  WriteFile(dir() / "run.sh", script + "\n");
  Tmux("new-session -d -s test -x 80 -y 25 \"TERM=xterm-256color sh '" +
       (dir() / "run.sh").string() + "'\"");
}

int LauncherPaneTest::LauncherPid() {
  int pid = 0;
  WaitFor([&] {
    const std::string text = ReadWholeFile(dir() / "pid");
    pid = text.empty() ? 0 : std::stoi(text);
    return pid > 0;
  });
  return pid;
}

bool LauncherPaneTest::Ended() const {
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
  const size_t speedEnd = modes.find(';');
  return speedEnd == std::string::npos ? modes : modes.substr(speedEnd + 1);
}

bool LauncherPaneTest::LineTaken() const {
  return WaitFor([&] { return LineNow() != lineBefore_; });
}

}  // namespace varlisk::testing
