#pragma once
// A fresh machine on a fake clock for one test case.

#include "platform/dos/machine.h"
#include "platform/host/interfaces/clock.h"
#include "platform/host/interfaces/waiter.h"

namespace varlisk::testing {

struct TestMachine {
  explicit TestMachine(const MachineSettings& settings = {}) : machine(settings, &clock, &waiter) {}

  host::FakeClock clock;
  host::FakeWaiter waiter{clock};
  Machine machine;
};

}  // namespace varlisk::testing
