/*
 * Keeps the two child actions in lock-free atomics that a signal handler can load and call; while
 * they are null, EndChild does nothing and PassToChild returns false.
 */
#include "platform/host/signals/child_relay.h"

#include <atomic>

namespace varlisk::host {
namespace {

std::atomic<EndChildAction> endChildAction{nullptr};
std::atomic<PassToChildAction> passToChildAction{nullptr};

static_assert(std::atomic<EndChildAction>::is_always_lock_free,
              "a signal handler reads the registered child actions");

}  // namespace

void RegisterChildActions(EndChildAction endChild, PassToChildAction passToChild) {
  endChildAction.store(endChild);
  passToChildAction.store(passToChild);
}

void EndChild(int signalNumber) {
  // Loaded once, so the pointer tested is the one called, even if a registration comes between.
  if (EndChildAction action = endChildAction.load()) action(signalNumber);
}

bool PassToChild(int signalNumber) {
  PassToChildAction action = passToChildAction.load();
  return action != nullptr && action(signalNumber);
}

}  // namespace varlisk::host
