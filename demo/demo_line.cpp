// varlisk-demo-line: opens a pseudo-terminal, prints the name of its slave side (the "serial
// port" for VARLISK_COM1), and copies whatever the program on the port sends into the log file
// named as its argument, until it is terminated.

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace {
volatile sig_atomic_t stopRequested = 0;
void RequestStop(int) { stopRequested = 1; }
}  // namespace

int main(int argc, char** argv) {
  int master = -1;
  int slave = -1;
  char name[256] = {};
  if (openpty(&master, &slave, name, nullptr, nullptr) != 0) {
    std::perror("varlisk-demo-line: openpty");
    return 1;
  }
  std::printf("%s\n", name);
  std::fflush(stdout);
  std::FILE* log = argc > 1 ? std::fopen(argv[1], "ab") : nullptr;
  signal(SIGTERM, RequestStop);
  signal(SIGINT, RequestStop);
  signal(SIGHUP, RequestStop);
  // The slave stays open here too, so the line survives the launcher closing and reopening it.
  while (!stopRequested) {
    pollfd polled{master, POLLIN, 0};
    if (poll(&polled, 1, 500) <= 0) continue;
    char bytes[512];
    const ssize_t got = read(master, bytes, sizeof bytes);
    if (got < 0 && errno != EINTR && errno != EAGAIN) usleep(100000);
    if (got > 0 && log != nullptr) {
      std::fwrite(bytes, 1, static_cast<size_t>(got), log);
      std::fflush(log);
    }
  }
  if (log != nullptr) std::fclose(log);
  close(slave);
  close(master);
  return 0;
}
