// The folder the launcher's files are found from: the process's own, named as the host names
// it, and none at all once it has been removed, rather than a name that leads nowhere.

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <string>

#include "platform/host/files/host_files.h"
#include "tests/support/files/files_temp_dir.h"

namespace varlisk::host {
namespace {

TEST(HostCurrentFolder, NamesTheProcessFolderAndNothingOnceItIsGone) {
  char before[PATH_MAX];
  ASSERT_NE(getcwd(before, sizeof before), nullptr);
  {
    testing::FilesTempDir temp;
    // Deeper than the first try's buffer holds.
    std::string nested = "folder-with-a-long-name";
    for (int level = 1; level < 12; ++level) nested += "/folder-with-a-long-name";
    temp.MakeDirectory(nested);
    const std::string deep = temp.PathOf(nested);
    ASSERT_EQ(chdir(deep.c_str()), 0);
    char real[PATH_MAX];
    ASSERT_NE(realpath(deep.c_str(), real), nullptr);
    EXPECT_EQ(HostCurrentFolder(), real);

    ASSERT_EQ(chdir(temp.path().c_str()), 0);
    temp.MakeDirectory("gone");
    ASSERT_EQ(chdir(temp.PathOf("gone").c_str()), 0);
    ASSERT_EQ(rmdir(temp.PathOf("gone").c_str()), 0);
    EXPECT_EQ(HostCurrentFolder(), "");
    ASSERT_EQ(chdir(before), 0);
  }
}

}  // namespace
}  // namespace varlisk::host
