#pragma once
// UUCP lock files (LCK..<name> in /run/lock or /var/lock), as minicom writes them. A program
// ended before it could remove its own leaves its lock behind, naming its number: to the next
// program on a device of that name (a pseudo-terminal's number is soon given again) the device is
// held for as long as the number lives, a zombie not yet reaped included.

#include <string>
#include <vector>

namespace varlisk::testing {

// What a lock file naming pid holds in the usual form: "%10d\n".
std::string LockFileText(int pid);

// Removes every lock file whose process (ASCII or binary) is one of pids: the test ended them.
void RemoveLockFilesOf(const std::vector<int>& pids);

}  // namespace varlisk::testing
