#pragma once
// Rates that no standard speed code names (any divisor of the UART clock gives one), set and
// read through termios2. Its header clashes with <termios.h>, so this lives in a file of its own.

#include <cstdint>

namespace varlisk::host {

// Sets both directions of the tty to the rate; false when the driver refuses.
bool SetCustomRate(int fd, uint32_t bitsPerSecond);
// The output rate the tty runs at, as the kernel reports it; 0 when it cannot tell.
uint32_t ReadCustomRate(int fd);

}  // namespace varlisk::host
