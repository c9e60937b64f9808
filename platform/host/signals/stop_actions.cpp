/*
 * Keeps a fixed table of give-back and take-back pairs that signal handlers walk without locks or
 * allocation. Running an action leaves it registered, so the same pair serves each further stop
 * until its slot is removed.
 */
#include "platform/host/signals/stop_actions.h"

#include <atomic>

namespace varlisk::host {
namespace {

struct Slot {
  std::atomic<bool> claimed{false};
  std::atomic<StopAction> giveBack{nullptr};
  std::atomic<StopAction> takeBack{nullptr};
  std::atomic<void*> context{nullptr};
};

Slot slots[kMaxStopActions];

}  // namespace

int AddStopActions(StopAction giveBack, StopAction takeBack, void* context) {
  for (int i = 0; i < kMaxStopActions; ++i) {
    bool expected = false;
    if (!slots[i].claimed.compare_exchange_strong(expected, true)) continue;
    // The context goes in before either action, because a handler interrupting here calls any
    // action it finds non-null.
    slots[i].context.store(context);
    slots[i].takeBack.store(takeBack);
    slots[i].giveBack.store(giveBack);
    return i;
  }
  return -1;
}

void RemoveStopActions(int slot) {
  if (slot < 0 || slot >= kMaxStopActions) return;
  slots[slot].giveBack.store(nullptr);
  slots[slot].takeBack.store(nullptr);
  // Released last: a slot freed earlier could be claimed anew and then lose its new actions to
  // these stores.
  slots[slot].claimed.store(false);
}

void RunStopGiveBacks() {
  for (int i = kMaxStopActions - 1; i >= 0; --i) {
    if (StopAction action = slots[i].giveBack.load()) action(slots[i].context.load());
  }
}

void RunStopTakeBacks() {
  for (int i = 0; i < kMaxStopActions; ++i) {
    if (StopAction action = slots[i].takeBack.load()) action(slots[i].context.load());
  }
}

}  // namespace varlisk::host
