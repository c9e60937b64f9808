#include "platform/host/waiter.h"

#include <poll.h>

#include <stdexcept>
#include <vector>

namespace varlisk::host {

void PollWaiter::Wait(std::span<const int> fds, int64_t timeoutMicros) {
  std::vector<pollfd> polled;
  polled.reserve(fds.size());
  for (int fd : fds) {
    if (fd >= 0) polled.push_back(pollfd{fd, POLLIN, 0});
  }
  int timeoutMillis = -1;
  if (timeoutMicros >= 0) {
    // Round up so a short deadline does not become a busy loop of zero-length polls.
    const int64_t millis = (timeoutMicros + 999) / 1000;
    timeoutMillis = millis > 1'000'000 ? 1'000'000 : static_cast<int>(millis);
  }
  poll(polled.data(), polled.size(), timeoutMillis);
}

void FakeWaiter::Wait(std::span<const int>, int64_t timeoutMicros) {
  ++waits_;
  if (timeoutMicros < 0) {
    throw std::logic_error("the machine waits forever on a fake clock");
  }
  clock_.Advance(timeoutMicros);
}

}  // namespace varlisk::host
