#include "platform/core/cpu.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "platform/core/io_bus.h"
#include "tests/support/platform/test_machine.h"

namespace varlisk {
namespace {

// A controller with one request line: pending until the handler acknowledges it.
class OneLineController : public InterruptController {
 public:
  std::optional<uint8_t> AcknowledgeInterrupt() override {
    if (!pending) return std::nullopt;
    pending = false;
    return vector;
  }
  bool pending = false;
  uint8_t vector = 0x0C;
};

struct DeliveryFixture : ::testing::Test {
  DeliveryFixture() {
    m.cpu.AttachInterruptController(&controller);
    FarPtr handler = m.handlers.Register([this](Registers&) {
      // What the handler sees: interrupts off, inside a hardware interrupt.
      seen.push_back(m.cpu.InterruptsEnabled() ? 1 : 0);
      ++taken;
      if (requestAgainInsideHandler) {
        controller.pending = true;
        m.cpu.Sti();  // must not nest
        m.io.In8(0x80);
        requestAgainInsideHandler = false;
      }
    });
    m.DosSetVector(controller.vector, handler);
  }
  testing::TestMachine t;
  Machine& m = t.machine;
  OneLineController controller;
  std::vector<int> seen;
  int taken = 0;
  bool requestAgainInsideHandler = false;
};

TEST_F(DeliveryFixture, NoInterruptInsideAGuardedSection) {
  m.cpu.Cli();
  controller.pending = true;
  m.io.In8(0x3F8);
  m.io.Out8(0x3F8, 1);
  m.cpu.DeliveryPoint();
  m.Idle(1000);
  EXPECT_EQ(taken, 0);
  m.cpu.Sti();  // the waiting request is taken as soon as interrupts are enabled
  EXPECT_EQ(taken, 1);
  EXPECT_EQ(seen, std::vector<int>{0});
  EXPECT_TRUE(m.cpu.InterruptsEnabled());
}

TEST_F(DeliveryFixture, IoAccessWithInterruptsEnabledIsADeliveryPoint) {
  controller.pending = true;
  m.io.In8(0x21);
  EXPECT_EQ(taken, 1);
  controller.pending = true;
  m.io.Out16(0x3F8, 0x0102);
  EXPECT_EQ(taken, 2);
}

TEST_F(DeliveryFixture, HandlersNeverNest) {
  controller.pending = true;
  requestAgainInsideHandler = true;
  m.cpu.DeliveryPoint();
  // The second request raised inside the handler is served after it returned.
  EXPECT_EQ(taken, 2);
  EXPECT_EQ(seen, (std::vector<int>{0, 0}));
  EXPECT_FALSE(m.cpu.InHardwareInterrupt());
}

TEST_F(DeliveryFixture, AVectorWithoutHandlerJustReturns) {
  m.DosSetVector(controller.vector, HandlerRegistry::kDummyHandler);
  controller.pending = true;
  m.cpu.DeliveryPoint();
  EXPECT_EQ(taken, 0);
  EXPECT_FALSE(controller.pending);
}

// A device whose deadline bounds the idle wait and that is polled afterwards.
class TimedDevice : public Device {
 public:
  explicit TimedDevice(host::FakeClock& clock) : clock_(clock) {}
  void Poll() override { polledAt.push_back(clock_.NowMicros()); }
  int64_t NextDeadlineMicros() const override { return deadline; }
  int64_t deadline = -1;
  std::vector<int64_t> polledAt;

 private:
  host::FakeClock& clock_;
};

TEST_F(DeliveryFixture, IdleSleepsUntilTheEarliestDeadline) {
  TimedDevice device(t.clock);
  m.cpu.AttachDevice(&device);
  device.deadline = 250;
  m.Idle(1000);
  EXPECT_EQ(t.clock.NowMicros(), 250);
  device.deadline = -1;
  m.Idle(1000);
  EXPECT_EQ(t.clock.NowMicros(), 1250);
  EXPECT_EQ(device.polledAt, (std::vector<int64_t>{250, 1250}));
  // Waiting with no limit and nothing to wake the machine is a fault on a fake clock.
  EXPECT_THROW(m.Idle(host::kWaitForever), std::logic_error);
  m.cpu.DetachDevice(&device);
}

TEST(SoftwareInterruptTest, GoesThroughTheVectorTable) {
  testing::TestMachine t;
  Machine& m = t.machine;
  FarPtr service = m.handlers.Register([](Registers& r) {
    r.set_ah(0x12);
    r.bx = r.ax;
  });
  // The program installs a vector by writing the table directly.
  m.memory.WriteFarPtr(VectorTable::Address(0x60), service);
  EXPECT_EQ(m.DosGetVector(0x60), service);
  Registers r;
  r.ax = 0x4000;
  m.cpu.Interrupt(0x60, r);
  EXPECT_EQ(r.ah(), 0x12);
  EXPECT_EQ(r.bx, 0x1200);
  // Every vector starts at the BIOS's dummy handler.
  EXPECT_EQ(m.DosGetVector(0x67), HandlerRegistry::kDummyHandler);
}

class Latch : public IoDevice {
 public:
  uint8_t In(uint16_t port) override { return static_cast<uint8_t>(values[port & 1]); }
  void Out(uint16_t port, uint8_t value) override { values[port & 1] = value; }
  uint8_t values[2] = {};
};

TEST(IoBusTest, WordAccessesAreLowByteFirstAndUnclaimedPortsReadFF) {
  testing::TestMachine t;
  Machine& m = t.machine;
  Latch latch;
  m.io.Map(0x2F8, 2, &latch);
  std::vector<IoAccess> seen;
  m.io.SetObserver([&](const IoAccess& a) { seen.push_back(a); });
  m.io.Out16(0x2F8, 0x1234);
  EXPECT_EQ(latch.values[0], 0x34);
  EXPECT_EQ(latch.values[1], 0x12);
  EXPECT_EQ(m.io.In16(0x2F8), 0x1234);
  EXPECT_EQ(m.io.In8(0x3F8), 0xFF);
  ASSERT_EQ(seen.size(), 5u);
  EXPECT_TRUE(seen[0].write && seen[0].port == 0x2F8 && seen[0].value == 0x34);
  EXPECT_TRUE(seen[1].write && seen[1].port == 0x2F9 && seen[1].value == 0x12);
  m.io.Unmap(0x2F8, 2);
  EXPECT_EQ(m.io.In8(0x2F8), 0xFF);
}

}  // namespace
}  // namespace varlisk
