#pragma once
// How long a transfer may go without progress before it is ended. The far end sends all the
// time while a file comes; this much quiet (no sound ZMODEM frame) means none is coming. A send
// also counts the bytes the line takes, since the receiving far end answers only now and then.
// VARLISK_JMODEM_QUIET_MS sets both, for tests that cannot wait that long.

#include <chrono>

namespace varlisk::jmodem {

std::chrono::milliseconds ReceiveQuietLimit();
std::chrono::milliseconds SendQuietLimit();

}  // namespace varlisk::jmodem
