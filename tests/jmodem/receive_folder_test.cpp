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
    EXPECT_EQ(fs::path(path).parent_path().parent_path(), fs::path(Download()));
    testing::WriteFile(fs::path(path) / "B.ZIP", "b");
    testing::WriteFile(fs::path(path) / "A.ZIP", "a");
    fs::create_directory(fs::path(path) / "SUB");
    fs::create_symlink("/etc/passwd", fs::path(path) / "LINK");
    // Plain files only, in byte order; the rest is removed.
    EXPECT_EQ(arrivals->PlainFiles(), (std::vector<std::string>{"A.ZIP", "B.ZIP"}));
    EXPECT_FALSE(fs::exists(fs::path(path) / "SUB"));
  }
  EXPECT_FALSE(fs::exists(fs::path(path).parent_path()));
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
  EXPECT_EQ(arrivals->MoveIntoPlace("IN.ZIP", "KEEP.ZIP", error), MoveResult::kExists);
  EXPECT_EQ(testing::ReadWholeFile(fs::path(Download()) / "keep.zip"), "mine");
  EXPECT_TRUE(fs::exists(from));
  EXPECT_EQ(arrivals->MoveIntoPlace("IN.ZIP", "GOT.ZIP", error), MoveResult::kMoved) << error;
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
  ASSERT_EQ(arrivals->MoveIntoPlace("NEW.ZIP", "NEW.ZIP", error), MoveResult::kMoved);
  EXPECT_TRUE(ReceivedSince(Download(), "new.zip", batch.string()));
}

// Another user who may write the download folder swaps our receiving folder for a link to a
// folder of someone else's between our steps: nothing of theirs changes, no link is moved in,
// and the folder in our folder's place is not taken for ours.
TEST_F(ReceiveFolderTest, ASwappedInLinkIsNeverFollowed) {
  const fs::path victim = folder_.path() / "victim";
  fs::create_directories(victim);
  testing::WriteFile(victim / "GOOD.ZIP", "theirs");
  fs::permissions(victim / "GOOD.ZIP", fs::perms::owner_read | fs::perms::owner_write);
  std::string error;
  fs::path ours;
  {
    std::optional<ReceiveFolder> arrivals = ReceiveFolder::Make(Download(), error);
    ASSERT_TRUE(arrivals) << error;
    testing::WriteFile(fs::path(arrivals->path()) / "GOOD.ZIP", "ours");
    ours = fs::path(arrivals->path()).parent_path();
    EXPECT_TRUE(arrivals->StillInPlace());
    // The swap: our folder moved aside, a link to the victim's folder under its name.
    fs::rename(ours, folder_.path() / "moved-aside");
    fs::create_directory_symlink(victim, ours);
    fs::create_directory_symlink(victim, ours / "files");
    EXPECT_FALSE(arrivals->StillInPlace());
    EXPECT_EQ(arrivals->PlainFiles(), std::vector<std::string>{"GOOD.ZIP"});
    EXPECT_EQ(arrivals->SizeOf("GOOD.ZIP"), 4u);
    EXPECT_EQ(arrivals->MoveIntoPlace("GOOD.ZIP", "GOT.ZIP", error), MoveResult::kMoved) << error;
  }
  // Our own file was moved, from our own folder wherever it went.
  EXPECT_EQ(testing::ReadWholeFile(fs::path(Download()) / "GOT.ZIP"), "ours");
  EXPECT_FALSE(fs::is_symlink(fs::path(Download()) / "GOT.ZIP"));
  // The victim's file kept its content and its mode; the link in our folder's place stays.
  EXPECT_EQ(testing::ReadWholeFile(victim / "GOOD.ZIP"), "theirs");
  EXPECT_EQ(fs::status(victim / "GOOD.ZIP").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_TRUE(fs::is_symlink(ours));
  fs::remove(ours);
  fs::remove_all(folder_.path() / "moved-aside");
}

// A receive killed halfway leaves its folder and its record; the next start finds it by name
// and owner, and leaves alone a folder a running receive holds.
TEST_F(ReceiveFolderTest, AFolderLeftBehindIsFoundAndOneInUseIsNot) {
  std::string error;
  std::optional<ReceiveFolder> running = ReceiveFolder::Make(Download(), error);
  ASSERT_TRUE(running) << error;
  {
    std::optional<ReceiveFolder> left = ReceiveFolder::Make(Download(), error);
    ASSERT_TRUE(left) << error;
    ASSERT_TRUE(left->WriteRecord("what was known"));
    testing::WriteFile(fs::path(left->path()) / "A.BIN", "a");
    left->Keep();  // as a kill leaves it
  }
  // Look-alikes that are not ours: a plain file and a link of that name.
  testing::WriteFile(fs::path(Download()) / ".JMODEM-receiving-FILExx", "x");
  fs::create_directory_symlink(folder_.path(), fs::path(Download()) / ".JMODEM-receiving-LINKxx");
  std::vector<ReceiveFolder> found = ReceiveFolder::LeftBehind(Download());
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].ReadRecord(), "what was known");
  EXPECT_EQ(found[0].PlainFiles(), std::vector<std::string>{"A.BIN"});
  const fs::path leftPath = fs::path(found[0].path()).parent_path();
  found.clear();
  EXPECT_FALSE(fs::exists(leftPath));
  EXPECT_TRUE(fs::exists(fs::path(running->path())));
}

}  // namespace
}  // namespace varlisk::jmodem
