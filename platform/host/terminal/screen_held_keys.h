#pragma once
// Keys typed while the terminal shows the "too small" notice instead of the screen are held back
// from the program: the user cannot see what they would answer, so none of them is taken, now or
// once the screen is back. Only Control-C counts, as Ctrl+Break, so that the user can still end
// the program there.

#include <optional>

#include "platform/host/interfaces/input.h"
#include "platform/host/terminal/terminal_display.h"

namespace varlisk::host {

class ScreenHeldKeys final : public KeyInput {
 public:
  ScreenHeldKeys(KeyInput& keys, const TerminalDisplay& display);

  void Pump(int64_t nowMicros) override { keys_.Pump(nowMicros); }
  std::optional<KeyStroke> Take() override;
  bool Ended() const override { return keys_.Ended(); }
  int Descriptor() const override { return keys_.Descriptor(); }
  int64_t DeadlineMicros() const override { return keys_.DeadlineMicros(); }

 private:
  KeyInput& keys_;
  const TerminalDisplay& display_;
};

}  // namespace varlisk::host
