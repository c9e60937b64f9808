#pragma once
// The keyboard services of the BIOS (interrupt 16h): the type-ahead buffer of 15 keys in the
// BIOS data area, each a word of ASCII code (low) and scan code (high), filled from the keyboard
// back end. A device on the machine: while the program idles it listens on the back end's
// descriptor, and stops listening while the buffer is full so that keys wait in the host.

#include <cstdint>
#include <optional>

#include "platform/core/device.h"
#include "platform/core/pc_hardware.h"
#include "platform/host/interfaces/input.h"

namespace varlisk {

class BiosKeyboard final : public Device {
 public:
  BiosKeyboard(PcHardware& machine, host::KeyInput& input);
  ~BiosKeyboard() override;
  BiosKeyboard(const BiosKeyboard&) = delete;
  BiosKeyboard& operator=(const BiosKeyboard&) = delete;

  // Function 01h: the next key without taking it.
  std::optional<uint16_t> Peek();
  // Function 00h without the wait: the next key, taken.
  std::optional<uint16_t> TakeIfAny();
  // The input has ended and nothing is left in the buffer: no key will ever come.
  bool Ended();
  // Drops every key typed ahead, those still in the host too.
  void Discard();

  void Poll() override;
  int WaitDescriptor() const override;
  int64_t NextDeadlineMicros() const override { return input_.DeadlineMicros(); }
  void BeforeWait(bool newsEndsWait) override;
  void AfterWait(bool descriptorQuiet) override;

 private:
  // Who wants the host asked, and so how often it is.
  enum class Asker {
    kDevicePoll,  // the machine, at every delivery point: at most once a pump interval
    kProgram,     // a key wait's questions: once per idle step too
    kDiscard,     // dropping the type-ahead: always, to catch what the host holds
  };
  // The one place that decides whether the back end reads the host now; asks when so, and
  // says whether it did.
  bool AskHost(Asker asker);
  // Moves keys from the back end into the buffer while there is room.
  void MoveKeys();
  bool BufferFull() const;
  bool BufferEmpty() const;
  uint16_t Word(uint16_t offset) const;
  void SetWord(uint16_t offset, uint16_t value);
  uint16_t Next(uint16_t offset) const;

  PcHardware& machine_;
  host::KeyInput& input_;
  int64_t lastAskMicros_ = -1;  // -1: never asked
  bool askedThisStep_ = false;  // since the current idle step began
};

}  // namespace varlisk
