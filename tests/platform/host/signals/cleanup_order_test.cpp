// The clean-up registry gives things back newest first, whichever slot each action landed in.

#include "platform/host/signals/cleanup.h"

#include <gtest/gtest.h>

#include <string>

namespace varlisk::host {
namespace {

std::string ran;

void Record(void* context) {
  ran += *static_cast<const char*>(context);
}

TEST(CleanupOrder, NewestFirstAlsoInAReusedSlot) {
  ran.clear();
  static const char kA = 'A', kB = 'B', kC = 'C', kD = 'D';
  const int a = AddCleanup(&Record, const_cast<char*>(&kA));
  const int b = AddCleanup(&Record, const_cast<char*>(&kB));
  const int c = AddCleanup(&Record, const_cast<char*>(&kC));
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  ASSERT_GE(c, 0);
  RemoveCleanup(a);
  // The newest action takes the oldest slot.
  const int d = AddCleanup(&Record, const_cast<char*>(&kD));
  ASSERT_EQ(d, a);

  RunCleanups();
  EXPECT_EQ(ran, "DCB");
  // Each action runs once: a second signal after the first finds nothing to do.
  RunCleanups();
  EXPECT_EQ(ran, "DCB");

  for (int slot : {b, c, d}) RemoveCleanup(slot);
}

TEST(CleanupOrder, FullRegistryRefusesAndRunsAllItHolds) {
  ran.clear();
  static char marks[kMaxCleanups];
  int slots[kMaxCleanups];
  for (int i = 0; i < kMaxCleanups; ++i) {
    marks[i] = static_cast<char>('0' + i);
    slots[i] = AddCleanup(&Record, &marks[i]);
    ASSERT_GE(slots[i], 0);
  }
  static char extra = 'X';
  EXPECT_EQ(AddCleanup(&Record, &extra), -1);

  RunCleanups();
  std::string newestFirst;
  for (int i = kMaxCleanups - 1; i >= 0; --i) newestFirst += marks[i];
  EXPECT_EQ(ran, newestFirst);

  for (int slot : slots) RemoveCleanup(slot);
}

}  // namespace
}  // namespace varlisk::host
