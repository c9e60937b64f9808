// The ways the console ends the program: EndProgram, the failure report and the break report.

#include "launcher/console/console.h"
#include "launcher/console/failure_sites.h"
#include "launcher/console/failure_words.h"
#include "platform/dos/program_exit.h"

namespace varlisk {

void Console::EndProgram() {
  if (bios_.video.Mode() != startMode_) bios_.video.SetMode(startMode_);
  EndProcess(0);
}

void Console::RunBeforeReport() {
  // Taken out first: a failure inside the action must not run it again.
  if (std::function<void()> action = std::move(beforeReport_)) {
    beforeReport_ = nullptr;
    action();
  }
}

void Console::Fail(std::string_view message, std::string_view module, FailureLocation where) {
  RunBeforeReport();
  NoteAfterExit(FailureInPlainWords(message, module, where.offset, filesFolder_));
  const Text line = FormatFailureLine(message, module, where);
  NewLine();
  PrintLine(line);
  if (session_.OutputIsTerminal()) {
    // Also on the user's own screen once it is back, so the report outlives the program.
    session_.KeepAfterExit(line + "\n");
  } else {
    session_.WriteStandardOutput("\n" + line + "\n");
  }
  HitAnyKeyAndEnd();
}

void Console::FailInLauncher(std::string_view message, uint16_t siteOffset) {
  Fail(message, kLauncherModule, LauncherLocation(machine_, siteOffset));
}

void Console::Raise(uint16_t, std::string_view message, std::string_view module,
                    FailureLocation where) {
  Fail(message, module, where);
}

void Console::BreakLine(int& startRow, int startColumn, const Text& text, size_t shownLength) {
  RunBeforeReport();
  ShowLine(startRow, startColumn, text, shownLength, text.size());
  BreakReport(kBreakInPlainWords);
}

void Console::BreakKey() {
  RunBeforeReport();
  BreakReport(kBreakUnseenInPlainWords);
}

void Console::BreakReport(const char* plainWords) {
  NoteAfterExit(plainWords);
  Write("*Break*");
  bios_.video.SetCursorVisible(false);
  if (!session_.OutputIsTerminal())
    session_.WriteStandardOutput("*Break*\n");
  else
    session_.KeepAfterExit("*Break*\n");
  HitAnyKeyAndEnd();
}

void Console::HitAnyKeyAndEnd() {
  if (Interactive()) {
    NewLine();
    Write("Hit any key to return to system");
    bios_.video.Present();
  }
  if (Interactive() && session_.ScreenSeen()) {
    // A short pause so that a key typed just before the failure does not dismiss the report.
    bios_.WaitForTicks(bios_.timer.Ticks() + kReportPauseTicks);
    bios_.keyboard.Discard();
    bios_.video.SetCursorVisible(true);
    bios_.WaitForKey();
    bios_.video.SetCursorVisible(false);
    NewLine();
  }
  EndProcess(0);
}

}  // namespace varlisk
