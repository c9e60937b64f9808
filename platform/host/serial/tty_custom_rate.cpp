#include "platform/host/serial/tty_custom_rate.h"

// <asm/termbits.h> defines its own struct termios, so neither <termios.h> nor <sys/ioctl.h>
// (which pulls in the same names) may be included here.
#include <asm/ioctls.h>
#include <asm/termbits.h>

extern "C" int ioctl(int fd, unsigned long request, ...) noexcept;

namespace varlisk::host {

bool SetCustomRate(int fd, uint32_t bitsPerSecond) {
  termios2 settings{};
  if (ioctl(fd, TCGETS2, &settings) != 0) return false;
  settings.c_cflag &= ~static_cast<tcflag_t>(CBAUD | (CBAUD << IBSHIFT));
  settings.c_cflag |= BOTHER | (BOTHER << IBSHIFT);
  settings.c_ospeed = bitsPerSecond;
  settings.c_ispeed = bitsPerSecond;
  return ioctl(fd, TCSETS2, &settings) == 0;
}

uint32_t ReadCustomRate(int fd) {
  termios2 settings{};
  if (ioctl(fd, TCGETS2, &settings) != 0) return 0;
  return settings.c_ospeed;
}

}  // namespace varlisk::host
