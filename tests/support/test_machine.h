#pragma once
// A fresh machine on a fake clock for one test case.

#include "platform/host/clock.h"
#include "platform/host/waiter.h"
#include "platform/machine.h"

namespace varlisk::testing {

struct TestMachine {
  explicit TestMachine(const MachineSettings& settings = {}) : machine(settings, &clock, &waiter) {}

  host::FakeClock clock;
  host::FakeWaiter waiter{clock};
  Machine machine;
};

}  // namespace varlisk::testing
