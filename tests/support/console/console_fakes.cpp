/*
 * Feeds timed keystrokes to a console under test and reads back what it drew from the BIOS video
 * cells. Keys wait in a queue in the order they were added, and both Take and DeadlineMicros judge
 * the front key by the time last given to Pump. The rig builds the BIOS and DOS exec before the
 * console that refers to them, so the order of its members matters.
 */
#include "tests/support/console/console_fakes.h"

namespace varlisk::testing {

void ScriptedKeys::Type(const std::string& bytes, int64_t atMicros) {
  for (const char c : bytes) Press(host::KeyStroke{static_cast<uint8_t>(c), 0}, atMicros);
}

void ScriptedKeys::Press(host::KeyStroke key, int64_t atMicros) {
  keys_.push_back(Timed{key, atMicros});
}

std::optional<host::KeyStroke> ScriptedKeys::Take() {
  // Only the front key is examined: one added later with an earlier time still waits behind it.
  if (keys_.empty() || keys_.front().at > now_) return std::nullopt;
  const host::KeyStroke key = keys_.front().key;
  keys_.pop_front();
  return key;
}

int64_t ScriptedKeys::DeadlineMicros() const {
  // -1 also covers a key already due, which Take hands out without a wait.
  if (keys_.empty() || keys_.front().at <= now_) return -1;
  return keys_.front().at;
}

ConsoleRig::ConsoleRig(bool interactive, BiosSettings biosSettings, DosExecSettings execSettings)
    : session(interactive, interactive),
      bios(machine, biosSettings, nullptr, &keys),
      dosExec(machine, execSettings),
      console(machine, bios, dosExec, session) {}

std::string ConsoleRig::RowText(int row) const {
  std::string text;
  for (int column = 1; column <= bios.video.Columns(); ++column) {
    text += static_cast<char>(CharacterAt(row, column));
  }
  return text;
}

uint8_t ConsoleRig::AttributeAt(int row, int column) const {
  return bios.video
      .ReadCell(bios.video.ActivePage(), static_cast<uint8_t>(row - 1),
                static_cast<uint8_t>(column - 1))
      .attribute;
}

uint8_t ConsoleRig::CharacterAt(int row, int column) const {
  return bios.video
      .ReadCell(bios.video.ActivePage(), static_cast<uint8_t>(row - 1),
                static_cast<uint8_t>(column - 1))
      .character;
}

void ConsoleRig::MarkStatusRow(uint8_t attribute) {
  for (int column = 0; column < bios.video.Columns(); ++column) {
    bios.video.WriteCell(bios.video.ActivePage(), 24, static_cast<uint8_t>(column),
                         Cell{'#', attribute});
  }
}

}  // namespace varlisk::testing
