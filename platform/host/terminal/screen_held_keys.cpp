#include "platform/host/terminal/screen_held_keys.h"

namespace varlisk::host {

ScreenHeldKeys::ScreenHeldKeys(KeyInput& keys, const TerminalDisplay& display)
    : keys_(keys), display_(display) {}

std::optional<KeyStroke> ScreenHeldKeys::Take() {
  // A terminal that is gone shows nothing ever again; holding would wait forever.
  if (!display_.ScreenShown() && !keys_.Ended()) {
    while (const std::optional<KeyStroke> key = keys_.Take()) held_.push_back(*key);
    holding_ = !held_.empty();
    return std::nullopt;
  }
  holding_ = false;
  if (held_.empty()) return keys_.Take();
  const KeyStroke key = held_.front();
  held_.pop_front();
  return key;
}

int64_t ScreenHeldKeys::DeadlineMicros() const {
  // Due once, when the screen is back: a keyboard buffer that is full then takes the rest later,
  // so this never turns the wait into a busy loop.
  if (holding_ && display_.ScreenShown()) return 0;
  return keys_.DeadlineMicros();
}

}  // namespace varlisk::host
