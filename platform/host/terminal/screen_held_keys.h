#pragma once
// Keys typed while the terminal shows the "too small" notice instead of the screen: the user
// cannot see what they answer, so the keys wait, in order, until the screen is shown again.

#include <deque>
#include <optional>

#include "platform/host/interfaces/input.h"
#include "platform/host/terminal/terminal_display.h"

namespace varlisk::host {

class ScreenHeldKeys final : public KeyInput {
 public:
  ScreenHeldKeys(KeyInput& keys, const TerminalDisplay& display);

  void Pump(int64_t nowMicros) override { keys_.Pump(nowMicros); }
  std::optional<KeyStroke> Take() override;
  bool Ended() const override { return held_.empty() && keys_.Ended(); }
  int Descriptor() const override { return keys_.Descriptor(); }
  int64_t DeadlineMicros() const override;

 private:
  KeyInput& keys_;
  const TerminalDisplay& display_;
  std::deque<KeyStroke> held_;
  // Keys were held at the last look: once the screen is back, they are due at once.
  bool holding_ = false;
};

}  // namespace varlisk::host
