#include "platform/host/terminal/terminal.h"

#include <errno.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

#include "platform/host/signals/cleanup.h"
#include "platform/host/signals/signal_handlers.h"
#include "platform/host/signals/stop_actions.h"
#include "platform/host/terminal/descriptor_key_input.h"
#include "platform/host/terminal/screen_held_keys.h"
#include "platform/host/terminal/terminal_caps.h"
#include "platform/host/terminal/terminal_display.h"
#include "platform/host/terminal/terminal_io.h"
#include "platform/host/text/utf8.h"
#include "platform/host/tty/tty_modes.h"

namespace varlisk::host {
namespace {

constexpr int kInputFd = 0;
constexpr int kOutputFd = 1;
constexpr size_t kKeptTextCapacity = 2048;

// Said after everything else once the terminal is back, when its modes could not be put back
// as found: it may be left without echo or line editing, and the user needs the way out.
constexpr std::string_view kModesNotGivenBack =
    "varlisk: the terminal's settings could not be put back as they were found; type stty sane "
    "and Enter (it may not show) to set them right\n";
// A stop or a continue whose change did not take (in a signal handler: no words for why).
constexpr std::string_view kStopModesNotTaken =
    "varlisk: the terminal did not take its settings at a stop or a continue\n";

// The terminal's modes changed, and the first failure kept after exit in the host's words.
std::string ModesNote(const char* when, const TtyModesResult& result) {
  return std::string("varlisk: the terminal's settings were not taken ") + when + ": " +
         TtyModesProblem(result) + "\n";
}

// The raw mode keys are read in: every byte at once, no echo, no signals from the keys (Control-C
// is a key), no flow control, no translation of CR. Output processing stays as it was.
termios RawModes(const termios& original) {
  termios raw = original;
  raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL |
                                        IXON | IXOFF);
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  raw.c_cflag |= CS8;
  raw.c_cc[VMIN] = 0;  // reads never block; the wait is the machine's poll
  raw.c_cc[VTIME] = 0;
  return raw;
}

// TERM as it may be shown: the variable is the user's, but a control character in it must not
// reach the terminal.
std::string ShownTerminalType() {
  std::string shown = std::getenv("TERM") ? std::getenv("TERM") : "";
  for (char& c : shown) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  }
  return shown;
}

// Why the screen cannot be drawn on this terminal, and what the user can do, as the lines the
// program ends with.
std::string RefusalFor(TerminalTypeProblem problem) {
  std::string why;
  switch (problem) {
    case TerminalTypeProblem::kUnset:
      why = "TERM is not set, so the terminal's type is unknown and the screen cannot be drawn.";
      break;
    case TerminalTypeProblem::kUnknown:
      why = "TERM=" + ShownTerminalType() +
            " is a terminal type this system does not know (no terminfo entry), so the screen "
            "cannot be drawn.";
      break;
    case TerminalTypeProblem::kCannotPlaceCursor:
    case TerminalTypeProblem::kNone:
      why = "TERM=" + ShownTerminalType() +
            " cannot place the cursor, so the screen cannot be drawn.";
      break;
  }
  return why +
         "\nvarlisk: run it in a full-screen terminal of at least 80 x 24 with TERM set to that "
         "terminal's type (for example TERM=xterm-256color, or TERM=vt100 on a serial console).";
}

// The cursor to the first column of the last row: where a shell's prompt goes after a program
// that drew on the terminal's only screen.
std::string LowerLeft(const TerminalCaps& caps, int fd) {
  if (!caps.lowerLeft.empty()) return caps.lowerLeft;
  winsize size{};
  const int rows =
      ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 ? size.ws_row : caps.fallbackRows;
  return caps.MoveCursor(rows - 1, 0);
}

}  // namespace

struct HostTerminal::State {
  bool inputTerminal = false;
  bool outputTerminal = false;
  bool drawing = false;
  termios originalModes{};
  termios rawModes{};
  TerminalCaps caps;
  std::unique_ptr<TerminalDisplay> terminalDisplay;
  NullDisplay nullDisplay;
  std::unique_ptr<DescriptorKeyInput> input;
  std::unique_ptr<ScreenHeldKeys> heldKeys;  // typed keys, when they are typed at a screen
  // Bytes that give the screen back: plain attributes, cursor shown, keypad off, user's screen.
  std::string restoreScreen;
  std::string handOverScreen;
  std::string takeBackScreen;
  std::string enterScreen;
  // The clean-up may run in a signal handler: everything it touches is fixed storage.
  char keptText[kKeptTextCapacity] = {};
  std::atomic<size_t> keptLength{0};
  std::atomic<bool> restored{false};
  // A child holds the terminal: a stop and a continue leave it alone.
  std::atomic<bool> handedOver{false};
  // Given back for a stop, not yet taken back.
  std::atomic<bool> paused{false};
  // The program's screen was switched to (it goes with the first frame): until then there is no
  // screen to give back.
  std::atomic<bool> screenTaken{false};
  int cleanupSlot = -1;
  int stopSlot = -1;

  // A change outside a signal handler that did not take: the first is said at the end.
  bool modesNoted = false;
  // A stop's or a continue's change did not take (kept in the signal handler, said at the end).
  std::atomic<bool> stopModesFailed{false};

  // Async-signal-safe: only fixed texts.
  void Restore() {
    if (restored.exchange(true)) return;
    if (drawing && screenTaken.load()) WriteAll(kOutputFd, restoreScreen);
    const bool givenBack = !inputTerminal || ApplyTtyModes(kInputFd, TCSADRAIN, originalModes).ok();
    WriteAll(kOutputFd, keptText, keptLength.load());
    if (stopModesFailed.load()) WriteAll(kOutputFd, kStopModesNotTaken);
    if (!givenBack) WriteAll(kOutputFd, kModesNotGivenBack);
  }

  static void RestoreFromCleanup(void* self) { static_cast<State*>(self)->Restore(); }

  // A stop: the terminal as it was found while the shell has it.
  void GiveBackForStop() {
    if (restored.load() || handedOver.load() || paused.exchange(true)) return;
    if (drawing && screenTaken.load()) WriteAll(kOutputFd, restoreScreen);
    if (inputTerminal && !ApplyTtyModes(kInputFd, TCSADRAIN, originalModes).ok()) {
      stopModesFailed.store(true);
    }
  }

  // A continue: raw keys and our screen again; the display draws it whole at its next frame.
  // Also after a stop we did not see (SIGSTOP): the shell may have changed the modes meanwhile.
  void TakeBackAfterStop() {
    if (restored.load() || handedOver.load()) return;
    const bool wasPaused = paused.exchange(false);
    if (inputTerminal && !ApplyTtyModes(kInputFd, TCSADRAIN, rawModes).ok()) {
      stopModesFailed.store(true);
    }
    if (drawing && wasPaused && screenTaken.load()) WriteAll(kOutputFd, enterScreen);
  }

  static void GiveBackFromStop(void* self) { static_cast<State*>(self)->GiveBackForStop(); }
  static void TakeBackFromStop(void* self) { static_cast<State*>(self)->TakeBackAfterStop(); }
};

HostTerminal::HostTerminal() : state_(std::make_unique<State>()) {
  State& s = *state_;
  // A terminal is what has terminal settings (isatty asks the same).
  s.inputTerminal = tcgetattr(kInputFd, &s.originalModes) == 0;
  s.outputTerminal = isatty(kOutputFd) == 1;
  // The terminal speaks the locale's encoding, as the host's names do.
  const bool utf8 = HostUsesUtf8();
  if (s.outputTerminal) {
    s.caps = LoadTerminalCaps(kOutputFd);
    s.drawing = s.caps.usable;
    // Drawing blind would leave the user typing at a blank screen while transfers run: refuse
    // before anything is changed (the serial port is not touched either).
    if (!s.drawing) throw std::runtime_error(RefusalFor(s.caps.problem));
  }
  if (s.inputTerminal) {
    // The decoder is the only reader of the entry's keys: they move over.
    auto sequences = s.caps.keys.empty() ? CommonKeySequences() : std::move(s.caps.keys);
    s.input = std::make_unique<DescriptorKeyInput>(
        kInputFd, std::make_unique<InputDecoder>(std::move(sequences), utf8));
  } else {
    s.input = std::make_unique<DescriptorKeyInput>(kInputFd, nullptr);
  }
  if (s.drawing) {
    s.terminalDisplay = std::make_unique<TerminalDisplay>(s.caps, kOutputFd, utf8);
    // The terminal's own colours back; a terminal without a screen of its own to go back to
    // (linux, ansi) is left cleared in them, the cursor at the bottom for the prompt.
    s.restoreScreen =
        s.caps.plainAttributes + s.caps.originalColours + s.caps.showCursor + s.caps.keypadOff +
        (s.caps.leaveFullScreen.empty() ? s.caps.clearScreen + LowerLeft(s.caps, kOutputFd)
                                        : s.caps.leaveFullScreen);
    s.handOverScreen = s.caps.plainAttributes + s.caps.showCursor + s.caps.keypadOff;
    s.takeBackScreen = s.caps.keypadOn + s.caps.hideCursor;
    s.enterScreen = s.caps.enterFullScreen + s.caps.keypadOn + s.caps.hideCursor;
    if (s.inputTerminal) {
      s.heldKeys = std::make_unique<ScreenHeldKeys>(*s.input, *s.terminalDisplay);
    }
  }
  // Ready before a continue can take them.
  if (s.inputTerminal) s.rawModes = RawModes(s.originalModes);
  // The clean-up is registered before anything is changed, so every change is undone.
  s.cleanupSlot = AddCleanup(&State::RestoreFromCleanup, &s);
  s.stopSlot = AddStopActions(&State::GiveBackFromStop, &State::TakeBackFromStop, &s);
  InstallSignalHandlers();
  if (s.inputTerminal) {
    // Keys then come as the terminal's modes make them (echoed, by lines): the program still
    // runs, and the user learns why at the end.
    if (const TtyModesResult raw = ApplyTtyModes(kInputFd, TCSADRAIN, s.rawModes); !raw.ok()) {
      NoteModesFailure("for raw keys", raw);
    }
  }
  // The switch to our screen goes with the first frame (which starts by clearing it).
  if (s.drawing) s.terminalDisplay->SendBeforeFirstFrame(s.enterScreen, s.screenTaken);
}

HostTerminal::~HostTerminal() {
  // Restore before the clean-up goes: a signal in between finds it restored already, while the
  // other order could leave the terminal raw.
  state_->Restore();
  RemoveCleanup(state_->cleanupSlot);
  RemoveStopActions(state_->stopSlot);
  RestoreSignalHandlers();
}

Display& HostTerminal::display() {
  if (state_->terminalDisplay) return *state_->terminalDisplay;
  return state_->nullDisplay;
}

KeyInput& HostTerminal::keys() {
  if (state_->heldKeys) return *state_->heldKeys;
  return *state_->input;
}

bool HostTerminal::ShowsColour() const {
  return !state_->drawing || state_->caps.colours >= 8;
}

bool HostTerminal::InputIsTerminal() const {
  return state_->inputTerminal;
}
bool HostTerminal::OutputIsTerminal() const {
  return state_->drawing;
}
bool HostTerminal::ScreenSeen() const {
  return state_->drawing && state_->terminalDisplay->ScreenShown();
}

void HostTerminal::WriteStandardOutput(std::string_view text) {
  // Whoever read our output has gone, as a terminal that has ended: no more keys either.
  if (!WriteAll(kOutputFd, text) && (errno == EPIPE || errno == EIO)) state_->input->EndInput();
}

void HostTerminal::KeepAfterExit(std::string_view text) {
  State& s = *state_;
  const size_t length = s.keptLength.load();
  const size_t room = kKeptTextCapacity - length;
  const size_t count = text.size() < room ? text.size() : room;
  std::memcpy(s.keptText + length, text.data(), count);
  s.keptLength.store(length + count);
}

void HostTerminal::NoteModesFailure(const char* when, const TtyModesResult& result) {
  if (state_->modesNoted) return;
  state_->modesNoted = true;
  KeepAfterExit(ModesNote(when, result));
}

void HostTerminal::HandOver() {
  State& s = *state_;
  if (s.drawing) WriteAll(kOutputFd, s.handOverScreen);
  if (s.inputTerminal) {
    if (const TtyModesResult back = ApplyTtyModes(kInputFd, TCSADRAIN, s.originalModes);
        !back.ok()) {
      NoteModesFailure("for another program", back);
    }
  }
  // Only now: a stop before this gives the terminal back, and its continue re-takes it first.
  s.handedOver.store(true);
}

void HostTerminal::TakeBack() {
  State& s = *state_;
  s.handedOver.store(false);
  if (s.inputTerminal) {
    if (const TtyModesResult raw = ApplyTtyModes(kInputFd, TCSADRAIN, s.rawModes); !raw.ok()) {
      NoteModesFailure("for raw keys after another program", raw);
    }
  }
  if (s.drawing) {
    WriteAll(kOutputFd, s.takeBackScreen);
    s.terminalDisplay->ForgetShown();
  }
}

}  // namespace varlisk::host
