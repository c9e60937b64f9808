// The driver and the UART model under random event sequences (the fuzz target runs the same).

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "tests/support/serial/serial_event_run.h"

namespace varlisk {
namespace {

TEST(SerialRandom, InvariantsHoldUnderRandomEvents) {
  std::mt19937 random(20240611);
  uint64_t dropped = 0;
  uint64_t received = 0;
  uint64_t sent = 0;
  for (int run = 0; run < 1000; ++run) {
    std::vector<uint8_t> events(64 + random() % 400);
    for (uint8_t& e : events) e = static_cast<uint8_t>(random());
    const testing::SerialRunResult result = testing::RunSerialEvents(events.data(), events.size());
    ASSERT_TRUE(result.ok()) << "run " << run << ": " << result.failure;
    dropped += result.dropped;
    received += result.received;
    sent += result.sent;
  }
  // The runs must have reached the interesting places at all.
  EXPECT_GT(dropped, 0u);
  EXPECT_GT(received, 1000u);
  EXPECT_GT(sent, 1000u);
}

}  // namespace
}  // namespace varlisk
