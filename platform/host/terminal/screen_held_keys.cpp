#include "platform/host/terminal/screen_held_keys.h"

namespace varlisk::host {
namespace {

constexpr uint8_t kControlC = 0x03;

}  // namespace

ScreenHeldKeys::ScreenHeldKeys(KeyInput& keys, const TerminalDisplay& display)
    : keys_(keys), display_(display) {}

std::optional<KeyStroke> ScreenHeldKeys::Take() {
  // A terminal that is gone shows nothing ever again: its end must still reach the program.
  if (display_.ScreenShown() || keys_.Ended()) return keys_.Take();
  while (const std::optional<KeyStroke> key = keys_.Take()) {
    if (key->ascii == kControlC) return KeyStroke{kControlC, scan::kBreak};
  }
  return std::nullopt;
}

}  // namespace varlisk::host
