#pragma once
// What is given back while the process is stopped by job control (Control-Z in a shell, kill
// -TSTP) and taken back when it continues: the terminal's and the serial line's modes. Run from
// signal handlers, so every action must be async-signal-safe, as the clean-ups are.

namespace varlisk::host {

using StopAction = void (*)(void* context);

inline constexpr int kMaxStopActions = 8;

// Returns the slot for RemoveStopActions, or -1 when the registry is full.
int AddStopActions(StopAction giveBack, StopAction takeBack, void* context);
void RemoveStopActions(int slot);
// Newest first, as the clean-ups run.
void RunStopGiveBacks();
// Oldest first: what was taken first is taken back first.
void RunStopTakeBacks();

}  // namespace varlisk::host
