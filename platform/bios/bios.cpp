#include "platform/bios/bios.h"

#include "platform/host/interfaces/waiter.h"

namespace varlisk {
namespace {

// The BIOS's waits end only at a key or a tick and read nothing else in between, so each idle
// step may hand the interrupts all that the devices hold.
constexpr PcHardware::IdleDelivery kOnlyKeysOrTicks = PcHardware::IdleDelivery::kAllThatIsThere;

}  // namespace

Bios::Bios(PcHardware& machine, const BiosSettings& settings, host::Display* display,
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
    machine_.Idle(host::kWaitForever, kOnlyKeysOrTicks);
  }
}

bool Bios::WaitForTicksOrKey(uint32_t ticks) {
  while (true) {
    if (keyboard.Peek()) return true;
    if (timer.Ticks() >= ticks) return false;
    video.Present();
    machine_.Idle(timer.MicrosUntil(ticks), kOnlyKeysOrTicks);
  }
}

void Bios::WaitForTicks(uint32_t ticks) {
  while (timer.Ticks() < ticks) {
    video.Present();
    machine_.Idle(timer.MicrosUntil(ticks), kOnlyKeysOrTicks);
  }
}

}  // namespace varlisk
