#include "platform/host/interfaces/waiter.h"

#include <poll.h>

#include <array>
#include <stdexcept>
#include <vector>

namespace varlisk::host {

void PollWaiter::Wait(std::span<WaitedDescriptor> fds, int64_t timeoutMicros) {
  // The machine waits on a handful of descriptors at most: on the stack, so that an idle step
  // allocates nothing; a longer list goes to the heap.
  std::array<pollfd, 8> onStack;
  std::vector<pollfd> onHeap;
  pollfd* polled = onStack.data();
  if (fds.size() > onStack.size()) {
    onHeap.resize(fds.size());
    polled = onHeap.data();
  }
  nfds_t count = 0;
  for (const WaitedDescriptor& waited : fds) {
    if (waited.fd >= 0) polled[count++] = pollfd{waited.fd, POLLIN, 0};
  }
  int timeoutMillis = -1;
  if (timeoutMicros >= 0) {
    // Round up so a short deadline does not become a busy loop of zero-length polls.
    const int64_t millis = (timeoutMicros + 999) / 1000;
    // poll(2) takes an int of milliseconds; a longer wait ends early and the caller waits again.
    timeoutMillis = millis > 1'000'000 ? 1'000'000 : static_cast<int>(millis);
  }
  const int ready = poll(polled, count, timeoutMillis);
  if (ready < 0) {
    MarkAllReadable(fds);  // a signal: nothing is known
    return;
  }
  // Readable, hung up or in error: each is news its device has to read to find out.
  nfds_t at = 0;
  for (WaitedDescriptor& waited : fds) {
    waited.readable = waited.fd >= 0 && polled[at++].revents != 0;
  }
}

void FakeWaiter::Wait(std::span<WaitedDescriptor> fds, int64_t timeoutMicros) {
  ++waits_;
  if (timeoutMicros < 0) {
    throw std::logic_error("the machine waits forever on a fake clock");
  }
  clock_.Advance(timeoutMicros);
  MarkAllReadable(fds);
}

}  // namespace varlisk::host
