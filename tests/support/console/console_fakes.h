#pragma once
// Stand-ins for the terminal in console and launcher tests: a scripted keyboard (keys that are
// there at once or arrive at a given time of the fake clock), a terminal session that records
// what would have reached standard output and the user's screen, and the console on a fresh
// headless machine.

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "launcher/console/console.h"
#include "platform/bios/bios.h"
#include "platform/dos/dos_exec.h"
#include "platform/dos/program_exit.h"
#include "platform/host/interfaces/input.h"
#include "platform/host/terminal/terminal.h"
#include "tests/support/platform/test_machine.h"

namespace varlisk::testing {

// Keys from a script. Once the script is used up the input has ended, as a redirected input
// does at its end.
class ScriptedKeys final : public host::KeyInput {
 public:
  ScriptedKeys() = default;
  // Every byte a key of its own, there from the start.
  explicit ScriptedKeys(const std::string& bytes) { Type(bytes); }

  void Type(const std::string& bytes, int64_t atMicros = 0);
  void Press(host::KeyStroke key, int64_t atMicros = 0);
  // A key that gives no character.
  void PressExtended(uint8_t scanCode, int64_t atMicros = 0) { Press({0, scanCode}, atMicros); }
  // While held, the input never ends (an idle terminal): a wait then needs a deadline.
  void KeepOpen(bool open) { keepOpen_ = open; }

  void Pump(int64_t nowMicros) override { now_ = nowMicros; }
  std::optional<host::KeyStroke> Take() override;
  bool Ended() const override { return keys_.empty() && !keepOpen_; }
  int64_t DeadlineMicros() const override;
  size_t left() const { return keys_.size(); }

 private:
  struct Timed {
    host::KeyStroke key;
    int64_t at;
  };
  std::deque<Timed> keys_;
  int64_t now_ = 0;
  bool keepOpen_ = false;
};

class RecordingSession final : public host::TerminalSession {
 public:
  RecordingSession(bool inputTerminal, bool outputTerminal)
      : inputTerminal_(inputTerminal), outputTerminal_(outputTerminal) {}

  bool InputIsTerminal() const override { return inputTerminal_; }
  bool OutputIsTerminal() const override { return outputTerminal_; }
  void WriteStandardOutput(std::string_view text) override { standardOutput.append(text); }
  void KeepAfterExit(std::string_view text) override { keptAfterExit.append(text); }
  void HandOver() override { events.push_back("hand over"); }
  void TakeBack() override { events.push_back("take back"); }

  std::string standardOutput;
  std::string keptAfterExit;
  std::vector<std::string> events;

 private:
  bool inputTerminal_;
  bool outputTerminal_;
};

// The console on a fresh headless machine with a scripted keyboard.
struct ConsoleRig {
  explicit ConsoleRig(bool interactive = false, BiosSettings biosSettings = {},
                      DosExecSettings execSettings = {});

  TestMachine test;
  Machine& machine = test.machine;
  ScriptedKeys keys;
  RecordingSession session;
  Bios bios;
  DosExec dosExec;
  Console console;

  // Row and column 1-based, as the console counts.
  std::string RowText(int row) const;
  uint8_t AttributeAt(int row, int column) const;
  uint8_t CharacterAt(int row, int column) const;
  // Writes text into row 25 directly, to check that the console leaves it alone.
  void MarkStatusRow(uint8_t attribute = 0x4E);
};

// Runs body and gives the exit code it ended with, or nothing when it returned.
template <class Body>
std::optional<int> ExitCodeOf(Body&& body) {
  try {
    body();
  } catch (const ProgramExit& exit) {
    return exit.exitCode;
  }
  return std::nullopt;
}

}  // namespace varlisk::testing
