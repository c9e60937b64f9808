#pragma once
// What the signal handlers do about a child program that runs meanwhile. The signal room knows
// nothing of children: whoever starts one registers how it is ended and how a signal is passed
// on to it, as the clean-ups are registered. Both actions run from signal handlers, so they must
// be async-signal-safe.

namespace varlisk::host {

// Ends the running child by signalNumber and reaps it; returns at once when none runs.
using EndChildAction = void (*)(int signalNumber);
// Passes signalNumber on to the running child without waiting; false when none runs.
using PassToChildAction = bool (*)(int signalNumber);

// Until something is registered no child runs, as far as the handlers know.
void RegisterChildActions(EndChildAction endChild, PassToChildAction passToChild);

// What the handlers call: the registered action, or nothing (false).
void EndChild(int signalNumber);
bool PassToChild(int signalNumber);

}  // namespace varlisk::host
