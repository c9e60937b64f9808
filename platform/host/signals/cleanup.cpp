#include "platform/host/signals/cleanup.h"

#include <atomic>

namespace varlisk::host {
namespace {

struct Slot {
  // Claimed first, so that the context is in place before the action becomes visible to a
  // signal handler.
  std::atomic<bool> claimed{false};
  std::atomic<CleanupAction> action{nullptr};
  std::atomic<void*> context{nullptr};
};

Slot slots[kMaxCleanups];

static_assert(std::atomic<CleanupAction>::is_always_lock_free,
              "a signal handler takes clean-up actions out of the registry");

}  // namespace

int AddCleanup(CleanupAction action, void* context) {
  for (int i = 0; i < kMaxCleanups; ++i) {
    bool expected = false;
    if (!slots[i].claimed.compare_exchange_strong(expected, true)) continue;
    slots[i].context.store(context);
    slots[i].action.store(action);
    return i;
  }
  return -1;
}

void RemoveCleanup(int slot) {
  if (slot < 0 || slot >= kMaxCleanups) return;
  slots[slot].action.store(nullptr);
  slots[slot].claimed.store(false);
}

void RunCleanups() {
  for (int i = kMaxCleanups - 1; i >= 0; --i) {
    // Taking the action out first means a second signal, or the normal way out after a signal,
    // never runs it twice.
    if (CleanupAction action = slots[i].action.exchange(nullptr)) action(slots[i].context.load());
  }
}

}  // namespace varlisk::host
