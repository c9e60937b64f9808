/*
 * Drives the emulated interrupt controller through its ports and request lines and checks which
 * vectors the CPU takes, and in what order. Handlers registered by the fixture log their vector; a
 * raised line is served at the next delivery point, which may be an explicit call, a port access
 * with interrupts enabled, or Sti. Several tests therefore raise lines between Cli and Sti, so
 * that the requests gather before any is served.
 */
#include "platform/devices/pic8259.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/support/platform/test_machine.h"

namespace varlisk {
namespace {

class Pic8259Test : public ::testing::Test {
 protected:
  // Records the vector of every hardware interrupt taken; each handler sends EOI unless told.
  void HandleVector(uint8_t vector, bool sendEoi = true) {
    machine.vectors.Set(vector, machine.handlers.Register([this, vector, sendEoi](Registers&) {
      taken.push_back(vector);
      EXPECT_FALSE(machine.cpu.InterruptsEnabled());
      // Without the EOI the request stays in service and holds back its own and lower priorities,
      // which some tests want.
      if (sendEoi) machine.io.Out8(pic::kCommandPort, pic::kNonSpecificEoi);
    }));
  }

  testing::TestMachine test;
  Machine& machine = test.machine;
  // Built from machine, so it must be declared after test and machine. The zero mask leaves all
  // eight lines open.
  Pic8259 pic{machine, 0x00};
  std::vector<uint8_t> taken;
};

TEST_F(Pic8259Test, MaskRegisterReadsBackAndStartsAsTheBiosLeftIt) {
  // A machine of its own, because the fixture's controller was given an explicit mask and already
  // sits on the ports of the other one.
  testing::TestMachine other;
  Pic8259 bios(other.machine);
  EXPECT_EQ(other.machine.io.In8(pic::kDataPort), pic::kBiosMask);
  other.machine.io.Out8(pic::kDataPort, 0x5A);
  EXPECT_EQ(other.machine.io.In8(pic::kDataPort), 0x5A);
}

TEST_F(Pic8259Test, IrqNRaisesVectorEightPlusN) {
  for (uint8_t irq = 0; irq < 8; ++irq) HandleVector(static_cast<uint8_t>(8 + irq));
  for (uint8_t irq = 0; irq < 8; ++irq) {
    pic.SetSourceLevel(irq, true);
    machine.cpu.DeliveryPoint();
    pic.SetSourceLevel(irq, false);
  }
  EXPECT_EQ(taken, (std::vector<uint8_t>{8, 9, 10, 11, 12, 13, 14, 15}));
}

TEST_F(Pic8259Test, MaskedRequestWaitsLatchedUntilUnmasked) {
  HandleVector(0x0C);
  // Mask bit n blocks IRQ n, so 0x10 blocks IRQ 4 and nothing else.
  machine.io.Out8(pic::kDataPort, 0x10);
  pic.SetSourceLevel(4, true);
  machine.cpu.DeliveryPoint();
  EXPECT_TRUE(taken.empty());
  EXPECT_EQ(pic.requests(), 0x10);
  machine.io.Out8(pic::kDataPort, 0x00);  // the access itself is a delivery point
  EXPECT_EQ(taken, std::vector<uint8_t>{0x0C});
}

TEST_F(Pic8259Test, NothingIsTakenWhileInterruptsAreDisabled) {
  HandleVector(0x0B);
  machine.cpu.Cli();
  pic.SetSourceLevel(3, true);
  machine.io.In8(pic::kDataPort);
  machine.cpu.DeliveryPoint();
  EXPECT_TRUE(taken.empty());
  machine.cpu.Sti();
  EXPECT_EQ(taken, std::vector<uint8_t>{0x0B});
}

TEST_F(Pic8259Test, HigherPriorityFirstAndLowerWaitsForEndOfInterrupt) {
  HandleVector(0x0B, /*sendEoi=*/false);
  HandleVector(0x0C);
  machine.cpu.Cli();
  // The lower priority is raised first, so serving IRQ 3 before it proves that priority decides
  // and not arrival.
  pic.SetSourceLevel(4, true);
  pic.SetSourceLevel(3, true);
  machine.cpu.Sti();
  // IRQ 3 is served first and, without its EOI, holds IRQ 4 back.
  EXPECT_EQ(taken, std::vector<uint8_t>{0x0B});
  EXPECT_EQ(pic.inService(), 0x08);
  // Interrupts are enabled here, so the port write that ends IRQ 3 also delivers the waiting IRQ
  // 4.
  machine.io.Out8(pic::kCommandPort, pic::kNonSpecificEoi);
  EXPECT_EQ(taken, (std::vector<uint8_t>{0x0B, 0x0C}));
  EXPECT_EQ(pic.inService(), 0x00);
}

TEST_F(Pic8259Test, EdgeTriggeredLineNeedsANewRisingEdge) {
  HandleVector(0x0C);
  pic.SetSourceLevel(4, true);
  machine.cpu.DeliveryPoint();
  machine.cpu.DeliveryPoint();
  EXPECT_EQ(taken.size(), 1u);  // still high after EOI: no new request
  pic.SetSourceLevel(4, false);
  pic.SetSourceLevel(4, true);
  machine.cpu.DeliveryPoint();
  EXPECT_EQ(taken.size(), 2u);
}

TEST_F(Pic8259Test, RequestWithdrawnBeforeAcknowledgeIsNotServed) {
  HandleVector(0x0C);
  machine.cpu.Cli();
  pic.SetSourceLevel(4, true);
  pic.SetSourceLevel(4, false);
  machine.cpu.Sti();
  EXPECT_TRUE(taken.empty());
}

TEST_F(Pic8259Test, SharedLineStaysHighWhileAnySourceHoldsIt) {
  HandleVector(0x0C);
  machine.cpu.Cli();
  // The calls name only the line, not the source, so two raises and one drop must leave one
  // holder.
  pic.SetSourceLevel(4, true);   // port 1's UART
  pic.SetSourceLevel(4, true);   // port 3's UART
  pic.SetSourceLevel(4, false);  // port 1 drops; port 3 still holds the line
  machine.cpu.Sti();
  EXPECT_EQ(taken.size(), 1u);
}

TEST_F(Pic8259Test, SpecificEoiAndRegisterReads) {
  HandleVector(0x0B, false);
  pic.SetSourceLevel(3, true);
  machine.cpu.DeliveryPoint();
  // Selects the in-service register for reads of the command port. IRQ 3 shows there as bit 3,
  // 0x08, because its handler sent no EOI.
  machine.io.Out8(pic::kCommandPort, pic::kOcw3 | pic::kOcw3ReadRegister | pic::kOcw3SelectIsr);
  EXPECT_EQ(machine.io.In8(pic::kCommandPort), 0x08);
  machine.io.Out8(pic::kCommandPort, pic::kSpecificEoi | 3);
  EXPECT_EQ(machine.io.In8(pic::kCommandPort), 0x00);
  machine.io.Out8(pic::kCommandPort, pic::kOcw3 | pic::kOcw3ReadRegister);
  // With interrupts off, IRQ 5 stays pending long enough to be read as bit 5, 0x20.
  machine.cpu.Cli();
  pic.SetSourceLevel(3, false);
  pic.SetSourceLevel(5, true);
  EXPECT_EQ(machine.io.In8(pic::kCommandPort), 0x20);  // IRR
  machine.cpu.Sti();
}

TEST_F(Pic8259Test, InitialisationSetsTheVectorBase) {
  HandleVector(0x54);
  machine.cpu.Cli();
  // The order of the data port writes matters: after ICW1 they are taken as initialisation words,
  // and only once ICW4 is in does the port reach the mask again. Single mode leaves out ICW3.
  machine.io.Out8(pic::kCommandPort, pic::kIcw1 | pic::kIcw1Single | pic::kIcw1NeedsIcw4);
  machine.io.Out8(pic::kDataPort, 0x50);  // ICW2
  machine.io.Out8(pic::kDataPort, 0x01);  // ICW4
  machine.io.Out8(pic::kDataPort, 0x00);  // the mask again
  EXPECT_EQ(pic.vectorBase(), 0x50);
  EXPECT_EQ(pic.mask(), 0x00);
  pic.SetSourceLevel(4, true);
  machine.cpu.Sti();
  // The vector is base plus line: 0x50 + 4.
  EXPECT_EQ(taken, std::vector<uint8_t>{0x54});
}

}  // namespace
}  // namespace varlisk
