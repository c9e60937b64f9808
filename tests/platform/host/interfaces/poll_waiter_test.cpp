#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <vector>

#include "platform/host/interfaces/waiter.h"

namespace varlisk {
namespace {

// Two pipes; what the writer ends do decides what the wait finds on each reader.
class PollWaiterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (auto& pipe : pipes_) ASSERT_EQ(::pipe(pipe.data()), 0);
  }
  void TearDown() override {
    for (auto& pipe : pipes_) {
      for (int& fd : pipe) {
        if (fd >= 0) close(fd);
      }
    }
  }
  int Reader(int i) const { return pipes_[i][0]; }
  void WriteTo(int i) { ASSERT_EQ(write(pipes_[i][1], "k", 1), 1); }
  void HangUp(int i) {
    close(pipes_[i][1]);
    pipes_[i][1] = -1;
  }
  std::vector<bool> Wait(int64_t timeoutMicros) {
    std::array<host::WaitedDescriptor, 2> waited{{{Reader(0)}, {Reader(1)}}};
    host::PollWaiter().Wait(waited, timeoutMicros);
    return {waited[0].readable, waited[1].readable};
  }

  std::array<std::array<int, 2>, 2> pipes_{};
};

TEST_F(PollWaiterTest, MarksOnlyTheDescriptorsThatHaveNews) {
  EXPECT_EQ(Wait(1'000), (std::vector<bool>{false, false})) << "quiet: the time ran out";
  WriteTo(1);
  EXPECT_EQ(Wait(host::kWaitForever), (std::vector<bool>{false, true}));
  // A writer gone is news too: the reader finds the end when it reads.
  HangUp(0);
  EXPECT_EQ(Wait(host::kWaitForever), (std::vector<bool>{true, true}));
}

}  // namespace
}  // namespace varlisk
