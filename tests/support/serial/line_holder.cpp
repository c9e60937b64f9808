/*
 * Forks a child that opens and, if asked, locks the device, then reports the outcome as one byte
 * over a pipe. The constructor waits for that byte, so ready() is settled when it returns.
 */
#include "tests/support/serial/line_holder.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace varlisk::testing {

LineHolder::LineHolder(const std::string& device, const char* name, bool flockIt) {
  int ready[2];
  if (pipe(ready) != 0) return;
  pid_ = fork();
  if (pid_ == 0) {
    prctl(PR_SET_NAME, name);
    const int fd = open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    const char ok = fd >= 0 && (!flockIt || flock(fd, LOCK_EX | LOCK_NB) == 0) ? 'y' : 'n';
    (void)!write(ready[1], &ok, 1);
    for (;;) pause();
  }
  // Without this close, a child that died before reporting would leave the read below blocked; now
  // it returns 0 and ready_ stays false.
  close(ready[1]);
  char ok = 'n';
  if (pid_ > 0 && read(ready[0], &ok, 1) == 1 && ok == 'y') ready_ = true;
  close(ready[0]);
}

LineHolder::~LineHolder() {
  if (pid_ <= 0) return;
  kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
}

}  // namespace varlisk::testing
