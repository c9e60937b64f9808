#pragma once
// The master 8259 interrupt controller of the PC at ports 0x20 and 0x21: edge-triggered
// requests, the mask register, the in-service register with fully nested priorities (IRQ 0
// highest), non-specific and specific end-of-interrupt, IRR and ISR reads, and the
// initialisation sequence that sets the vector base. IRQ n raises vector base + n (8 + n as the
// BIOS programs it).
//
// A request whose line drops again before it is acknowledged is withdrawn; the real chip would
// answer with a spurious IRQ 7, which nothing here needs.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>

#include "platform/core/cpu.h"
#include "platform/core/io_bus.h"

namespace varlisk {

class PcHardware;

namespace pic {
inline constexpr uint16_t kCommandPort = 0x20;
inline constexpr uint16_t kDataPort = 0x21;
// OCW2 0x20: clear the highest-priority in-service bit.
inline constexpr uint8_t kNonSpecificEoi = 0x20;
// OCW2 0x60 | n: clear in-service bit n.
inline constexpr uint8_t kSpecificEoi = 0x60;
// Command byte with bit 4 set: ICW1, the start of initialisation.
inline constexpr uint8_t kIcw1 = 0x10;
// ICW1 bit 0: an ICW4 follows; bit 1: single controller, no ICW3.
inline constexpr uint8_t kIcw1NeedsIcw4 = 0x01;
inline constexpr uint8_t kIcw1Single = 0x02;
// Command byte with bit 3 set (bit 4 clear): OCW3; bits 0-1 = 10 reads IRR, 11 reads ISR.
inline constexpr uint8_t kOcw3 = 0x08;
inline constexpr uint8_t kOcw3ReadRegister = 0x02;
inline constexpr uint8_t kOcw3SelectIsr = 0x01;
// The mask the BIOS leaves: timer, keyboard, cascade and floppy open, the rest masked.
inline constexpr uint8_t kBiosMask = 0xB8;
inline constexpr uint8_t kBiosVectorBase = 0x08;
}  // namespace pic

class Pic8259 final : public IoDevice, public InterruptController {
 public:
  // Claims ports 0x20-0x21 and becomes the processor's interrupt controller.
  explicit Pic8259(PcHardware& machine, uint8_t initialMask = pic::kBiosMask);
  ~Pic8259() override;
  Pic8259(const Pic8259&) = delete;
  Pic8259& operator=(const Pic8259&) = delete;

  // Several devices may drive one IRQ (ports 1 and 3 share IRQ 4); the line is high while any
  // of them holds it high. Each source reports only its own changes.
  void SetSourceLevel(uint8_t irq, bool high);
  // A callable a device keeps as its interrupt pin.
  std::function<void(bool)> Line(uint8_t irq);

  uint8_t In(uint16_t port) override;
  void Out(uint16_t port, uint8_t value) override;
  std::optional<uint8_t> AcknowledgeInterrupt() override;

  uint8_t mask() const { return imr_; }
  uint8_t requests() const { return irr_; }
  uint8_t inService() const { return isr_; }
  uint8_t vectorBase() const { return vectorBase_; }

 private:
  void Command(uint8_t value);
  void Data(uint8_t value);

  PcHardware& machine_;
  uint8_t imr_;
  uint8_t irr_ = 0;
  uint8_t isr_ = 0;
  uint8_t vectorBase_ = pic::kBiosVectorBase;
  bool readIsr_ = false;
  std::array<uint8_t, 8> highSources_{};
  // Initialisation words still expected after ICW1 (ICW2, ICW3, ICW4 in that order).
  int initStep_ = 0;
  bool expectIcw3_ = false;
  bool expectIcw4_ = false;
};

}  // namespace varlisk
