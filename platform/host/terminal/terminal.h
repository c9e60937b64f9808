#pragma once
// The program's terminal over its whole run: what standard input and output are, the tty modes
// and the screen taken at start and given back exactly as found at every way out (a signal
// included), the hand-over to a child program and back, and the lines left on the user's screen
// after the program has ended.

#include <memory>
#include <string_view>

#include "platform/host/interfaces/display.h"
#include "platform/host/interfaces/input.h"
#include "platform/host/tty/tty_modes.h"

namespace varlisk::host {

class TerminalSession {
 public:
  virtual ~TerminalSession() = default;
  virtual bool InputIsTerminal() const = 0;
  // Something is drawn; otherwise the program runs headless.
  virtual bool OutputIsTerminal() const = 0;
  // What is drawn can be seen now (not while the "too small" notice stands in for the screen).
  virtual bool ScreenSeen() const { return OutputIsTerminal(); }
  // Plain text to standard output (the failure report of a headless run).
  virtual void WriteStandardOutput(std::string_view text) = 0;
  // Text written to the user's own screen once it is back, after the program has ended.
  virtual void KeepAfterExit(std::string_view text) = 0;
  // A child program gets the terminal in its normal modes, the screen as it stands (neither
  // cleared nor switched), the cursor where the program's is.
  virtual void HandOver() = 0;
  // After the child: raw keys again; the screen stays as the child left it until redrawn.
  virtual void TakeBack() = 0;
};

// No terminal at all (tests, and the default): headless, no keys; standard output is dropped.
class DetachedSession : public TerminalSession {
 public:
  bool InputIsTerminal() const override { return false; }
  bool OutputIsTerminal() const override { return false; }
  void WriteStandardOutput(std::string_view) override {}
  void KeepAfterExit(std::string_view) override {}
  void HandOver() override {}
  void TakeBack() override {}
};

// The real terminal on descriptors 0 and 1, chosen from what they are: a terminal on standard
// output is drawn on with its terminfo entry (without one that can place the cursor the
// constructor throws, its message saying what TERM is and what to do, before anything changed), a
// terminal on standard input gives raw keys (Control-C a key, not a signal), a redirected standard
// input gives its bytes. One at a time per process.
class HostTerminal final : public TerminalSession {
 public:
  HostTerminal();
  ~HostTerminal() override;
  HostTerminal(const HostTerminal&) = delete;
  HostTerminal& operator=(const HostTerminal&) = delete;

  Display& display();
  KeyInput& keys();
  // False on a terminal without colours: the program then runs on a monochrome adapter.
  bool ShowsColour() const;

  bool InputIsTerminal() const override;
  bool OutputIsTerminal() const override;
  bool ScreenSeen() const override;
  void WriteStandardOutput(std::string_view text) override;
  void KeepAfterExit(std::string_view text) override;
  void HandOver() override;
  void TakeBack() override;

 private:
  // The first mode change that did not take, kept for after exit.
  void NoteModesFailure(const char* when, const TtyModesResult& result);

  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace varlisk::host
