// The private receive folder and the move into place: atomic, never over what is there (in any
// case), never with run bits; and which files a batch has received already.

#include "tools/jmodem/receive_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <filesystem>
#include <fstream>

#include "tests/support/process/recording_program.h"
#include "tests/support/terminal/tmux_pane.h"

namespace varlisk::jmodem {
namespace {

namespace fs = std::filesystem;

class ReceiveFolderTest : public ::testing::Test {
 protected:
  std::string Download() const { return (folder_.path() / "DOWNLOAD").string(); }
  void SetUp() override { fs::create_directories(Download()); }
  testing::TempFolder folder_;
};

TEST_F(ReceiveFolderTest, WhatIsLeftGoesWithTheFolder) {
  std::string error;
  std::string path;
  {
    std::optional<ReceiveFolder> arrivals = ReceiveFolder::Make(Download(), error);
    ASSERT_TRUE(arrivals) << error;
    path = arrivals->path();
    EXPECT_EQ(fs::path(path).parent_path(), fs::path(Download()));
    testing::WriteFile(fs::path(path) / "B.ZIP", "b");
    testing::WriteFile(fs::path(path) / "A.ZIP", "a");
    fs::create_directory(fs::path(path) / "SUB");
    fs::create_symlink("/etc/passwd", fs::path(path) / "LINK");
    // Plain files only, in byte order; the rest is removed.
    EXPECT_EQ(arrivals->PlainFiles(), (std::vector<std::string>{"A.ZIP", "B.ZIP"}));
    EXPECT_FALSE(fs::exists(fs::path(path) / "SUB"));
  }
  EXPECT_FALSE(fs::exists(path));
  EXPECT_TRUE(fs::exists("/etc/passwd"));
}

TEST_F(ReceiveFolderTest, AMoveNeverReplacesAndDropsRunBits) {
  std::string error;
  std::optional<ReceiveFolder> arrivals = ReceiveFolder::Make(Download(), error);
  ASSERT_TRUE(arrivals) << error;
  const fs::path from = fs::path(arrivals->path()) / "IN.ZIP";
  testing::WriteFile(from, "new");
  fs::permissions(from, fs::perms::all);
  testing::WriteFile(fs::path(Download()) / "keep.zip", "mine");

  const mode_t mask = umask(027);
  EXPECT_EQ(MoveIntoPlace(from, Download(), "KEEP.ZIP", error), MoveResult::kExists);
  EXPECT_EQ(testing::ReadWholeFile(fs::path(Download()) / "keep.zip"), "mine");
  EXPECT_TRUE(fs::exists(from));
  EXPECT_EQ(MoveIntoPlace(from, Download(), "GOT.ZIP", error), MoveResult::kMoved) << error;
  umask(mask);
  struct stat found {};
  ASSERT_EQ(stat((fs::path(Download()) / "GOT.ZIP").c_str(), &found), 0);
  EXPECT_EQ(found.st_mode & 07777, 0640u);
  EXPECT_EQ(testing::ReadWholeFile(fs::path(Download()) / "GOT.ZIP"), "new");
  EXPECT_FALSE(fs::exists(from));
}

TEST_F(ReceiveFolderTest, OnlyAFileThatCameAfterTheBatchFileCountsAsReceived) {
  const fs::path batch = folder_.path() / "VARGET.BAT";
  testing::WriteFile(fs::path(Download()) / "OLD.ZIP", "from before");
  // The batch file is written after the old file, as the launcher writes it before the run.
  ASSERT_TRUE(testing::WaitFor([&] {
    testing::WriteFile(batch, "JMODEM R1 DOWNLOAD\\OLD.ZIP\r\n");
    return fs::last_write_time(batch) > fs::last_write_time(fs::path(Download()) / "OLD.ZIP");
  }));
  EXPECT_FALSE(ReceivedSince(Download(), "old.zip", batch.string()));
  EXPECT_FALSE(ReceivedSince(Download(), "NONE.ZIP", batch.string()));
  std::string error;
  std::optional<ReceiveFolder> arrivals = ReceiveFolder::Make(Download(), error);
  ASSERT_TRUE(arrivals);
  testing::WriteFile(fs::path(arrivals->path()) / "NEW.ZIP", "new");
  // A sender's old date on the file does not matter: the move itself is what counts.
  const std::string moved = (fs::path(arrivals->path()) / "NEW.ZIP").string();
  utimbuf old{1000, 1000};
  ASSERT_EQ(utime(moved.c_str(), &old), 0);
  ASSERT_EQ(MoveIntoPlace(moved, Download(), "NEW.ZIP", error), MoveResult::kMoved);
  EXPECT_TRUE(ReceivedSince(Download(), "new.zip", batch.string()));
}

}  // namespace
}  // namespace varlisk::jmodem
