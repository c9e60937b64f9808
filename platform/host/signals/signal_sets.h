#pragma once
// The signal sets the host side shares between its handlers and its child starts.

#include <signal.h>

namespace varlisk::host {

// Every signal whose default action ends the process (and that a handler can catch), apart from
// the faults: each of them ends a running child first and gives the terminal and line back.
void AddEndingSignals(sigset_t& set);

}  // namespace varlisk::host
