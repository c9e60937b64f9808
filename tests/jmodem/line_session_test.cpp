// A session that cannot start (no pipe, no fork) leaves no descriptor open behind it.

#include "tools/jmodem/line_session.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>

namespace varlisk::jmodem {
namespace {

size_t OpenDescriptors() {
  size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    ++count;
  }
  return count;
}

TEST(LineSession, AForkThatFailsLeavesNoDescriptorOpen) {
  const int line = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(line, 0);
  ASSERT_EQ(setenv("VARLISK_JMODEM_FAIL_FORK", "1", 1), 0);
  const size_t before = OpenDescriptors();
  for (int i = 0; i < 3; ++i) {
    TransferProgram program;
    program.arguments = {"true"};
    program.folder = ".";
    const SessionEnd end = RunOverLine(line, program);
    EXPECT_FALSE(end.startError.empty());
  }
  EXPECT_EQ(OpenDescriptors(), before);
  unsetenv("VARLISK_JMODEM_FAIL_FORK");
  close(line);
}

// The call dropped during an earlier line of the batch: the device reports a hang-up as it is
// opened, and the session ends at once, no program started to wait out a far end not there.
TEST(LineSession, ALineFoundHungUpEndsAtOnce) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  const int line = open(ptsname(master), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(line, 0);
  close(master);
  char folder[] = "/tmp/line-session-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  TransferProgram program;
  program.arguments = {"touch", "RAN"};
  program.folder = folder;
  const SessionEnd end = RunOverLine(line, program);
  EXPECT_TRUE(end.lineGone);
  EXPECT_EQ(end.lineError, "hung up");
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(folder) / "RAN"));
  std::filesystem::remove_all(folder);
  close(line);
}

}  // namespace
}  // namespace varlisk::jmodem
