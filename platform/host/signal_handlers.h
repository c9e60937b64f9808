#pragma once
// The process's signal handling while it owns the terminal. SIGTERM, SIGHUP, SIGINT and SIGQUIT
// end a running child first (passed on, then killed after a grace), then run the clean-ups and
// end the process by the same signal, as it would have ended without them. (While a child runs,
// SIGINT and SIGQUIT are ignored here and reach only the child.) SIGABRT and the fault signals run
// the clean-ups and pass the signal on to whoever handled it before (a core dump, a sanitizer's
// report). SIGWINCH only notes that the size changed.

namespace varlisk::host {

void InstallSignalHandlers();
// Puts back what was there before InstallSignalHandlers.
void RestoreSignalHandlers();

// True once after each change of the terminal's size.
bool TakeWindowSizeChange();

}  // namespace varlisk::host
