#pragma once
// The PC's BIOS as the program uses it: the video, keyboard and timer services, and the waits
// built on them. Every wait shows the screen first and then idles the machine, which blocks in
// the host until a key, a deadline or a signal comes: no CPU is used while nothing happens.
// The display and keyboard back ends come from outside; without them the machine is headless
// and has no keys.

#include <cstdint>
#include <optional>

#include "platform/bios/bios_keyboard.h"
#include "platform/bios/bios_timer.h"
#include "platform/bios/bios_video.h"
#include "platform/core/pc_hardware.h"
#include "platform/host/interfaces/display.h"
#include "platform/host/interfaces/input.h"

namespace varlisk {

struct BiosSettings {
  VideoAdapter adapter = VideoAdapter::kColour;
};

class Bios {
 public:
  explicit Bios(PcHardware& machine, const BiosSettings& settings = {},
                host::Display* display = nullptr, host::KeyInput* keys = nullptr);
  Bios(const Bios&) = delete;
  Bios& operator=(const Bios&) = delete;

 private:
  host::NullDisplay nullDisplay_;
  host::NoKeyInput noKeys_;
  PcHardware& machine_;

 public:
  BiosVideo video;
  BiosKeyboard keyboard;
  BiosTimer timer;

  // Interrupt 16h, function 00h: waits for a key and takes it. Once the input has ended it
  // returns 0 (a key with neither character nor scan code) instead of waiting forever.
  uint16_t WaitForKey();
  // The same, but nothing once the input has ended, so that the end is told apart from a key
  // whose word is 0 (a NUL byte of a redirected input).
  std::optional<uint16_t> WaitForKeyUnlessEnded();
  // Waits until the tick count reaches ticks or a key is waiting (which stays in the buffer).
  // True when it ended because of a key.
  bool WaitForTicksOrKey(uint32_t ticks);
  // Waits until the tick count reaches ticks, whatever is typed meanwhile.
  void WaitForTicks(uint32_t ticks);
};

}  // namespace varlisk
