#pragma once
// The signals that end a run while a transfer goes on, and what the transfer program does with
// them: the cases shared by the launcher's and the interpreter's signal tests.

#include <csignal>
#include <ostream>

namespace varlisk::testing {

struct EndingSignalCase {
  const char* name;
  int signalNumber;
  const char* trap;  // shell line the transfer program runs before it waits
};

inline void PrintTo(const EndingSignalCase& c, std::ostream* os) {
  *os << c.name;
}

inline constexpr EndingSignalCase kEndingSignalCases[] = {
    {"Terminate", SIGTERM, ""},
    {"HangUp", SIGHUP, ""},
    {"TerminateIgnoredByTheTransfer", SIGTERM, "trap '' TERM HUP"},
    {"User1", SIGUSR1, ""},
    {"Alarm", SIGALRM, ""},
};

}  // namespace varlisk::testing
