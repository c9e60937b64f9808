#include "platform/host/cleanup.h"

#include <atomic>

namespace varlisk::host {
namespace {

struct Slot {
  std::atomic<CleanupAction> action{nullptr};
  std::atomic<void*> context{nullptr};
};

Slot slots[kMaxCleanups];

static_assert(std::atomic<CleanupAction>::is_always_lock_free,
              "a signal handler takes clean-up actions out of the registry");

}  // namespace

int AddCleanup(CleanupAction action, void* context) {
  for (int i = 0; i < kMaxCleanups; ++i) {
    CleanupAction expected = nullptr;
    slots[i].context.store(context);
    if (slots[i].action.compare_exchange_strong(expected, action)) return i;
  }
  return -1;
}

void RemoveCleanup(int slot) {
  if (slot >= 0 && slot < kMaxCleanups) slots[slot].action.store(nullptr);
}

void RunCleanups() {
  for (int i = kMaxCleanups - 1; i >= 0; --i) {
    // Taking the action out first means a second signal, or the normal way out after a signal,
    // never runs it twice.
    if (CleanupAction action = slots[i].action.exchange(nullptr)) action(slots[i].context.load());
  }
}

}  // namespace varlisk::host
