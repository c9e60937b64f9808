#pragma once
// The built launcher in a tmux pane with a pty as COM1 and a recording JMODEM beside it, started
// by a plain shell that notes the launcher's number, its exit status and the terminal's modes
// before and after (stty -g); the line's modes are read from outside with stty -a.

#include <string>

#include "tests/support/process/host_processes.h"
#include "tests/support/serial/serial_pty.h"
#include "tests/support/terminal/tmux_pane.h"

namespace varlisk::testing {

class LauncherPaneTest : public TmuxProgramTest {
 protected:
  void SetUp() override;
  // Starts the launcher in an 80 x 25 pane. wrap runs it: "exec" or a command that ends in one
  // ("ulimit -f 0; exec"); pipe goes behind it (" | cat"); environment is put in front.
  void Start(const std::string& settings, const std::string& environment = "",
             const std::string& wrap = "exec", const std::string& pipe = "");
  int LauncherPid();
  // From the menu: a send of A.ZIP, to a JMODEM that writes its process number into the file
  // "transfer"; that number once it is there.
  void SendToANotingTransfer(int& transfer);
  bool Ended() const;
  std::string ExitStatus() const;
  std::string TerminalBefore() const;
  std::string TerminalAfter() const;
  // What the terminal (the pane's tty) and the line are set to now.
  std::string TerminalNow();
  // Without the speed: the rate and framing stay as the program set them, as a UART keeps them.
  std::string LineNow() const;
  // Waits until the launcher has set the line up (its modes differ from those found).
  bool LineTaken() const;
  std::string PaneTty();

  PtyPair pty_;
  std::string lineBefore_;
};

}  // namespace varlisk::testing
