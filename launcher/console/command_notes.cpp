/*
 * Turns a finished command's recorded outcome lines and exit code into notes for the user,
 * recorded lines first, and adds a note on the interpreter when the command failed silently.
 */
#include "launcher/console/command_notes.h"

#include "launcher/console/failure_words.h"

namespace varlisk {
namespace {

constexpr uint16_t kEndedBySignal = 0x0100;
constexpr uint16_t kStatusBits = 0x00FF;

}  // namespace

std::vector<std::string> CommandNotes(const Text& commandLine, uint16_t exitCode,
                                      const host::OutcomeRecord::Lines& outcomes) {
  std::vector<std::string> notes;
  for (const std::string& line : outcomes.lines) notes.push_back("varlisk: " + line);
  if (outcomes.leftOut) {
    notes.push_back("varlisk: JMODEM said more than the " +
                    std::to_string(host::kOutcomeLinesKept) +
                    " lines above; the rest was left out");
  }
  // Recorded lines speak for the command even when it failed, so only a nonzero code with no lines
  // gets past here.
  if (!outcomes.lines.empty() || exitCode == 0) return notes;
  // The signal bit lies above the printed low byte: 0x0002 gives "ended with status 2", 0x0102
  // "was ended by a signal".
  const std::string ended = (exitCode & kEndedBySignal) != 0
                                ? "was ended by a signal"
                                : "ended with status " + std::to_string(exitCode & kStatusBits);
  notes.push_back("varlisk: the command interpreter (" + InterpreterInPlainWords() + ") " + ended +
                  " after \"" + commandLine +
                  "\" and no JMODEM said what it did; nothing may have been transferred");
  return notes;
}

}  // namespace varlisk
