#pragma once
// How the adapter ends, and the two ways of saying why it did not do its work.

#include <string>

namespace varlisk::jmodem {

inline constexpr int kExitDone = 0;
inline constexpr int kExitTransferFailed = 1;  // the transfer ran and failed
inline constexpr int kExitRefused = 2;         // nothing was begun

// Says why, lets the user read it, and gives kExitRefused.
int Refuse(const std::string& why);
// The same for a transfer that failed: kExitTransferFailed.
int Fail(const std::string& why);

}  // namespace varlisk::jmodem
