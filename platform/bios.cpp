/*
 * Waits for a key, a tick count or whichever comes first on top of the keyboard and timer
 * services. Each wait tests its condition, presents the screen, idles the machine and tests again,
 * so an idle that ends early only costs another round.
 */
#include "platform/bios.h"

#include "platform/host/waiter.h"

namespace varlisk {

Bios::Bios(Machine& machine, const BiosSettings& settings, host::Display* display,
           host::KeyInput* keys)
    : machine_(machine),
      video(machine.memory, settings.adapter, display ? *display : nullDisplay_),
      keyboard(machine, keys ? *keys : noKeys_),
      timer(machine) {}

uint16_t Bios::WaitForKey() {
  return WaitForKeyUnlessEnded().value_or(0);
}

std::optional<uint16_t> Bios::WaitForKeyUnlessEnded() {
  while (true) {
    if (const std::optional<uint16_t> key = keyboard.TakeIfAny()) return key;
    if (keyboard.Ended()) return std::nullopt;
    video.Present();
    machine_.Idle(host::kWaitForever);
  }
}

bool Bios::WaitForTicksOrKey(uint32_t ticks) {
  while (true) {
    // The key is tested first, so one already waiting gives true even when the deadline has
    // passed.
    if (keyboard.Peek()) return true;
    if (timer.Ticks() >= ticks) return false;
    video.Present();
    machine_.Idle(timer.MicrosUntil(ticks));
  }
}

void Bios::WaitForTicks(uint32_t ticks) {
  while (timer.Ticks() < ticks) {
    video.Present();
    machine_.Idle(timer.MicrosUntil(ticks));
  }
}

}  // namespace varlisk
