#pragma once
// One registry of what must happen however the process ends: the terminal given back as it was
// found. The normal way out runs an action itself; a signal handler runs whatever is still
// registered, so every action must be async-signal-safe (write(2), tcsetattr(3), no allocation).

namespace varlisk::host {

using CleanupAction = void (*)(void* context);

inline constexpr int kMaxCleanups = 8;

// Returns the slot for RemoveCleanup, or -1 when the registry is full.
int AddCleanup(CleanupAction action, void* context);
void RemoveCleanup(int slot);
// Runs every registered action once, the newest first, and empties the registry.
void RunCleanups();

}  // namespace varlisk::host
