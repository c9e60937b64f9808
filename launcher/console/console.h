#pragma once
// The console and process services the launcher draws, reads and runs its children through, and
// the two reports that end it when something goes wrong: the failure report and the break
// report. All output goes through the BIOS into video memory; rows 1 to 24 are the text window,
// row 25 is never touched. Every ending goes through the one exit path (ProgramExit).

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/bios/bios.h"
#include "platform/core/types.h"
#include "platform/dos/dos_exec.h"
#include "platform/dos/machine.h"
#include "platform/dos/runtime_error.h"
#include "platform/host/interfaces/input.h"
#include "platform/host/process/outcome_record.h"
#include "platform/host/terminal/terminal.h"

namespace varlisk {

class Console final : public RuntimeErrors, private ChildHandover {
 public:
  static constexpr int16_t kWindowRows = 24;
  static constexpr size_t kMaxCommandLength = 124;
  // The report's pause before it drops type-ahead and waits for the key: about half a second of
  // the 18.2 Hz timer, so that keys still being typed are dropped, not taken as the answer.
  static constexpr uint32_t kReportPauseTicks = 9;

  // Installs itself as the machine's runtime-error handler and as the handover for children.
  Console(Machine& machine, Bios& bios, DosExec& dosExec, host::TerminalSession& session);
  ~Console() override;
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  // Rows 1 to 24 become blanks in the current colours; the cursor goes to row 1, column 1.
  void ClearScreen();
  // Foreground 0 to 31 (16 and up blink), background 0 to 15.
  void SetColors(int16_t foreground, int16_t background);
  // Colour burst off: BIOS mode 2 (0 at 40 columns), on: mode 3 (1); mode 7 on a monochrome
  // adapter. The columns in force are kept. No page given: the pages stay as they are. A request
  // equal to what is in force does nothing; a mode switch clears the screen.
  void SetTextMode(bool colourBurst, std::optional<uint8_t> page = std::nullopt);
  // 1-based.
  void LocateCursor(int16_t row, int16_t column);
  // Writes text at the cursor (at column 1 of the next row instead when the cursor is not in
  // column 1 and the text does not fit in the rest of the row), wrapping past the last column,
  // then moves to column 1 of the next row; below row 24 the window scrolls.
  void PrintLine(const Text& text);
  // One key without echo: its character, NUL for a key without one. At the end of the input the
  // program ends with the failure report "Input past end of file"; Ctrl+Break ends it with the
  // break report.
  Text ReadKey();
  // The prompt, then one edited line with echo (at most 255 characters); Enter ends it, as does
  // CR or LF from a redirected input and the end of a redirected input behind the line's last
  // key. An input that ended before the line's first key, and a terminal that ended before
  // Enter, end the program with the failure report "Input past end of file". Control-C writes
  // "*Break*" and ends the program with the break report.
  Text ReadLine(const Text& prompt);
  // Returns after 18 × n + n ÷ 5 (rounded) timer ticks, or at once when a key is waiting (it is
  // left for the next reader). At the end of the input it waits out its time.
  void WaitOrKey(int16_t seconds);
  // Runs COMSPEC (or "\COMMAND.COM") with "/C" and the command line, and waits; what JMODEM
  // said it did, and an interpreter that failed without a word from it, become notes after exit.
  // callerSite tells the callers' failure reports apart: it is added to each failure offset.
  void RunCommand(const Text& commandLine, uint16_t callerSite = 0);
  // Exit code 0; the display mode in force at start comes back if it was changed.
  [[noreturn]] void EndProgram();

  // The failure report: the line, then (on a terminal) the key prompt; exit code 0.
  [[noreturn]] void Fail(std::string_view message, std::string_view module, FailureLocation where);
  // The same for one of the launcher's own failure sites (module "VARLISK").
  [[noreturn]] void FailInLauncher(std::string_view message, uint16_t siteOffset);
  // RuntimeErrors: the libraries' fatal errors end with the failure report.
  [[noreturn]] void Raise(uint16_t errorNumber, std::string_view message, std::string_view module,
                          FailureLocation where) override;

  // Runs once, before a failure or break report is shown (the launcher releases the serial port
  // there, so that its interrupt handler never outlives the program).
  void SetBeforeReport(std::function<void()> action) { beforeReport_ = std::move(action); }

  // Plain lines for the user's terminal once the program has ended and the terminal is back (a
  // failure or break report in plain words, a port that could not be opened, a doubtful
  // setting); the program's caller writes them to standard error.
  void NoteAfterExit(std::string line) { notesAfterExit_.push_back(std::move(line)); }
  const std::vector<std::string>& NotesAfterExit() const { return notesAfterExit_; }
  // The folder the program's own files (VARLISK.DAT, VARGET.BAT) are in, as the notes name it.
  void SetFilesFolder(std::string folder) { filesFolder_ = std::move(folder); }
  const std::string& filesFolder() const { return filesFolder_; }

  uint8_t attribute() const { return attribute_; }
  // The cursor, 1-based.
  int16_t row() const;
  int16_t column() const;
  uint8_t startMode() const { return startMode_; }

 private:
  void BeforeChild() override;
  void AfterChild() override;

  // Writes at the cursor with wrapping and scrolling; the cursor ends behind the text.
  void Write(const Text& text);
  void WriteCharacter(uint8_t character);
  // Column 1 of the next row, scrolling the window below row 24.
  void NewLine();
  void ScrollWindow();
  void SetCursor(int row0, int column0);
  // Shows the edited line from where it starts, blanking what is left of a longer earlier text.
  void ShowLine(int& startRow, int startColumn, const Text& text, size_t shownLength,
                size_t cursor);
  void RunBeforeReport();
  // A read found the input at its end: the failure report from the reader's site.
  [[noreturn]] void InputPastEnd(uint16_t siteOffset);
  // Ctrl+Break ended the line being edited: the line as typed, the break report, the end.
  [[noreturn]] void BreakLine(int& startRow, int startColumn, const Text& text, size_t shownLength);
  // Ctrl+Break where a key was read (typed while the screen could not be seen): the break
  // report, the end.
  [[noreturn]] void BreakKey();
  // "*Break*" at the cursor, kept for after the end with the plain words, then the end.
  [[noreturn]] void BreakReport(const char* plainWords);
  // Step 4 of the failure report, then the end; without the wait where the report cannot be
  // seen (it is kept for after the end).
  [[noreturn]] void HitAnyKeyAndEnd();
  bool Interactive() const { return session_.InputIsTerminal() && session_.OutputIsTerminal(); }

  Machine& machine_;
  Bios& bios_;
  DosExec& dosExec_;
  host::TerminalSession& session_;
  uint8_t attribute_ = 0x07;
  uint8_t startMode_;
  // A character was just written in the last column: the next one goes to the next row first.
  bool pendingWrap_ = false;
  // Each scroll moves every row up; the line editor follows its start with this.
  uint32_t scrolls_ = 0;
  // A redirected line ended with CR: an LF right after it belongs to that line end.
  bool lastLineEndedWithCr_ = false;
  std::function<void()> beforeReport_;
  std::vector<std::string> notesAfterExit_;
  std::string filesFolder_;
  // Where JMODEM leaves what each transfer did, for the notes.
  host::OutcomeRecord outcomes_;
};

}  // namespace varlisk
