#include "platform/host/process/process_ending.h"

#include <errno.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>

#include <atomic>
#include <cstdint>

#include "platform/host/signals/child_relay.h"

namespace varlisk::host {
namespace {

std::atomic<int> runningChild{0};
std::atomic<int> graceMillis{kDefaultChildEndingGraceMillis};

static_assert(std::atomic<int>::is_always_lock_free, "a signal handler reads the running child");

// How often a child's end is looked for within its grace: fine beside the grace of seconds, and
// few enough wake-ups to leave the machine to the child.
constexpr long kPollNanos = 10 * 1000 * 1000;

int64_t NowMillis() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// True once the child has been reaped (or is not ours to reap any more).
bool Reaped(int pid, int flags) {
  int status = 0;
  pid_t waited;
  do {
    waited = waitpid(pid, &status, flags);
  } while (waited < 0 && errno == EINTR);
  return waited != 0;
}

}  // namespace

void SetChildEndingGrace(int milliseconds) {
  graceMillis.store(milliseconds < 0 ? 0 : milliseconds);
}

void NoteRunningChild(int pid) {
  // The signal handlers end it, or pass a stop on to it, through these.
  RegisterChildActions(EndRunningChild, PassToRunningChild);
  runningChild.store(pid);
}

void ForgetRunningChild() {
  runningChild.store(0);
}

bool PassToRunningChild(int signalNumber) {
  const int pid = runningChild.load();
  if (pid <= 0) return false;
  kill(pid, signalNumber);
  return true;
}

void EndRunningChild(int signalNumber) {
  const int pid = runningChild.exchange(0);
  if (pid <= 0) return;
  // Still unreaped, so the number cannot have gone to another process yet.
  if (Reaped(pid, WNOHANG)) return;
  kill(pid, signalNumber);
  const int64_t deadline = NowMillis() + graceMillis.load();
  while (NowMillis() < deadline) {
    if (Reaped(pid, WNOHANG)) return;
    const timespec pause{0, kPollNanos};
    nanosleep(&pause, nullptr);
  }
  if (Reaped(pid, WNOHANG)) return;
  kill(pid, SIGKILL);
  Reaped(pid, 0);
}

}  // namespace varlisk::host
