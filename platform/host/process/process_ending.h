#pragma once
// The child that runs now, so that a signal that ends this process ends the child first. Without
// it the child (and everything it started) would go on, reparented, after we had gone: a command
// interpreter would even run the next line of its batch file.

namespace varlisk::host {

// How long a child may take to end after the signal is passed on to it, before it is killed: time
// for a transfer program to cancel and close its files, short enough not to keep a closed window.
inline constexpr int kDefaultChildEndingGraceMillis = 2000;
void SetChildEndingGrace(int milliseconds);

// Only ChildProcess calls these; pid 0 or less: none.
void NoteRunningChild(int pid);
void ForgetRunningChild();

// Passes signalNumber on to the running child, waits for it up to the grace, then kills it, and
// reaps it. Returns at once when no child runs. Async-signal-safe: the ending-signal handler
// calls it before the clean-ups.
void EndRunningChild(int signalNumber);

// Sends signalNumber to the running child without waiting (a stop or a continue goes on to it).
// Returns whether a child runs, which then holds the terminal and the line. Async-signal-safe.
bool PassToRunningChild(int signalNumber);

}  // namespace varlisk::host
