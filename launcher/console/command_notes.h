#pragma once
// What one run of the command interpreter leaves for the user's terminal once the program has
// ended: each line JMODEM left in the outcome record, and, when the interpreter ended badly and
// no JMODEM said a word, that nothing may have been transferred.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/types.h"
#include "platform/host/process/outcome_record.h"

namespace varlisk {

// exitCode: as DOS gives it after the child (high byte 1: ended by a signal; low byte: status).
std::vector<std::string> CommandNotes(const Text& commandLine, uint16_t exitCode,
                                      const host::OutcomeRecord::Lines& outcomes);

}  // namespace varlisk
