#include "platform/devices/pic8259.h"

#include <bit>

#include "platform/core/pc_hardware.h"

namespace varlisk {

namespace {
uint8_t Bit(uint8_t irq) {
  return static_cast<uint8_t>(1u << (irq & 7));
}

// The lowest-numbered set bit: the highest priority in fully nested mode.
int HighestPriority(uint8_t bits) {
  return bits == 0 ? -1 : std::countr_zero(bits);
}
}  // namespace

Pic8259::Pic8259(PcHardware& machine, uint8_t initialMask) : machine_(machine), imr_(initialMask) {
  machine_.io.Map(pic::kCommandPort, 2, this);
  machine_.cpu.AttachInterruptController(this);
}

Pic8259::~Pic8259() {
  machine_.io.Unmap(pic::kCommandPort, 2);
  machine_.cpu.AttachInterruptController(nullptr);
}

void Pic8259::SetSourceLevel(uint8_t irq, bool high) {
  irq &= 7;
  const bool wasHigh = highSources_[irq] > 0;
  if (high) {
    ++highSources_[irq];
  } else if (highSources_[irq] > 0) {
    --highSources_[irq];
  }
  const bool isHigh = highSources_[irq] > 0;
  if (isHigh && !wasHigh) irr_ |= Bit(irq);                         // the rising edge is latched
  if (!isHigh && wasHigh) irr_ &= static_cast<uint8_t>(~Bit(irq));  // withdrawn before INTA
}

std::function<void(bool)> Pic8259::Line(uint8_t irq) {
  return [this, irq](bool high) { SetSourceLevel(irq, high); };
}

uint8_t Pic8259::In(uint16_t port) {
  if (port == pic::kDataPort) return imr_;
  return readIsr_ ? isr_ : irr_;
}

void Pic8259::Out(uint16_t port, uint8_t value) {
  if (port == pic::kDataPort) {
    Data(value);
  } else {
    Command(value);
  }
}

void Pic8259::Command(uint8_t value) {
  if (value & pic::kIcw1) {
    // Initialisation clears the mask and the in-service register and waits for ICW2.
    imr_ = 0;
    isr_ = 0;
    irr_ = 0;
    readIsr_ = false;
    initStep_ = 2;
    expectIcw3_ = (value & pic::kIcw1Single) == 0;
    expectIcw4_ = (value & pic::kIcw1NeedsIcw4) != 0;
    return;
  }
  if (value & pic::kOcw3) {
    if (value & pic::kOcw3ReadRegister) readIsr_ = (value & pic::kOcw3SelectIsr) != 0;
    return;
  }
  // OCW2: only the end-of-interrupt forms do anything here.
  if ((value & 0xE0) == pic::kNonSpecificEoi) {
    const int irq = HighestPriority(isr_);
    if (irq >= 0) isr_ &= static_cast<uint8_t>(~Bit(static_cast<uint8_t>(irq)));
  } else if ((value & 0xE0) == pic::kSpecificEoi) {
    isr_ &= static_cast<uint8_t>(~Bit(value & 7));
  }
}

void Pic8259::Data(uint8_t value) {
  switch (initStep_) {
    case 2:
      vectorBase_ = value & 0xF8;
      initStep_ = expectIcw3_ ? 3 : (expectIcw4_ ? 4 : 0);
      return;
    case 3:
      initStep_ = expectIcw4_ ? 4 : 0;
      return;
    case 4:
      initStep_ = 0;
      return;
    default:
      imr_ = value;
  }
}

std::optional<uint8_t> Pic8259::AcknowledgeInterrupt() {
  const uint8_t requests = static_cast<uint8_t>(irr_ & ~imr_);
  if (requests == 0) return std::nullopt;  // asked at every delivery point: mostly nothing
  const int irq = HighestPriority(requests);
  // A request waits while one of equal or higher priority is in service.
  const int serving = HighestPriority(isr_);
  if (serving >= 0 && serving <= irq) return std::nullopt;
  const uint8_t bit = Bit(static_cast<uint8_t>(irq));
  irr_ &= static_cast<uint8_t>(~bit);
  isr_ |= bit;
  return static_cast<uint8_t>(vectorBase_ + irq);
}

}  // namespace varlisk
