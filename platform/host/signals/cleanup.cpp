#include "platform/host/signals/cleanup.h"

#include <atomic>
#include <cstdint>

namespace varlisk::host {
namespace {

struct Slot {
  // Claimed first, so that the context is in place before the action becomes visible to a
  // signal handler.
  std::atomic<bool> claimed{false};
  std::atomic<CleanupAction> action{nullptr};
  std::atomic<void*> context{nullptr};
  // When the action was added: a reused slot says nothing of its age.
  std::atomic<std::uint64_t> addedAs{0};
};

Slot slots[kMaxCleanups];
std::atomic<std::uint64_t> lastAdded{0};

static_assert(std::atomic<CleanupAction>::is_always_lock_free,
              "a signal handler takes clean-up actions out of the registry");
static_assert(std::atomic<std::uint64_t>::is_always_lock_free,
              "a signal handler reads the age of clean-up actions");

// The slot of the newest action still registered, or -1.
int NewestRegistered() {
  int newest = -1;
  std::uint64_t newestAdded = 0;
  for (int i = 0; i < kMaxCleanups; ++i) {
    if (slots[i].action.load() == nullptr) continue;
    std::uint64_t added = slots[i].addedAs.load();
    if (newest < 0 || added > newestAdded) {
      newest = i;
      newestAdded = added;
    }
  }
  return newest;
}

}  // namespace

int AddCleanup(CleanupAction action, void* context) {
  for (int i = 0; i < kMaxCleanups; ++i) {
    bool expected = false;
    if (!slots[i].claimed.compare_exchange_strong(expected, true)) continue;
    slots[i].context.store(context);
    slots[i].addedAs.store(lastAdded.fetch_add(1) + 1);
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
  for (int slot = NewestRegistered(); slot >= 0; slot = NewestRegistered()) {
    // Taking the action out first means a second signal, or the normal way out after a signal,
    // never runs it twice.
    if (CleanupAction action = slots[slot].action.exchange(nullptr)) {
      action(slots[slot].context.load());
    }
  }
}

}  // namespace varlisk::host
