// DOS paths found on the host ignoring case, as DOS finds them.

#include "tools/jmodem/dos_names.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "tests/support/process/recording_program.h"

namespace varlisk::jmodem {
namespace {

namespace fs = std::filesystem;

// Builds a small tree whose names differ only in case, makes it the working directory, and checks
// which host spelling each DOS path resolves to. Relative results such as "./upload" depend on
// that change of directory.
class DosNames : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir() / "upload" / "Sub");
    // Needs a host file system that tells case apart; otherwise this pair would be one folder.
    fs::create_directories(dir() / "Both");
    fs::create_directories(dir() / "both");
    std::ofstream(dir() / "upload" / "hi.txt") << "hi";
    std::ofstream(dir() / "upload" / "HI.txt") << "HI";
    std::ofstream(dir() / "file") << "not a folder";
    previous_ = fs::current_path();
    fs::current_path(dir());
  }
  // The working directory belongs to the whole process, so it is restored before folder_ is
  // destroyed.
  void TearDown() override { fs::current_path(previous_); }
  const fs::path& dir() const { return folder_.path(); }

  testing::TempFolder folder_;
  fs::path previous_;
};

TEST_F(DosNames, FoldersAreFoundIgnoringCase) {
  EXPECT_EQ(FindFolder("UPLOAD\\"), "./upload");
  EXPECT_EQ(FindFolder("upload/SUB\\"), "./upload/Sub");
  EXPECT_EQ(FindFolder(""), ".");
  // The spelling written first, then the first in byte order.
  EXPECT_EQ(FindFolder("both\\"), "./both");
  EXPECT_EQ(FindFolder("BOTH\\"), "./Both");
  // The name matches "file" ignoring case, but a plain file gives no folder.
  EXPECT_EQ(FindFolder("FILE\\"), std::nullopt);
  EXPECT_EQ(FindFolder("GONE\\"), std::nullopt);
  EXPECT_EQ(FindFolder(dir().string() + "/UPLOAD/"), dir().string() + "/upload");
}

TEST_F(DosNames, EntriesAreFoundIgnoringCase) {
  // No exact match, so byte order decides: 'H' (0x48) sorts before 'h' (0x68).
  EXPECT_EQ(FindEntry("./upload", "HI.TXT"), "HI.txt");
  EXPECT_EQ(FindEntry("./upload", "hi.txt"), "hi.txt");
  EXPECT_EQ(FindEntry("./upload", "Hi.Txt"), "HI.txt");
  EXPECT_EQ(FindEntry("./upload", "NONE"), std::nullopt);
}

TEST_F(DosNames, APathSplitsAtItsLastSeparator) {
  EXPECT_EQ(SplitDosPath("UPLOAD\\HI.TXT").folder, "UPLOAD\\");
  EXPECT_EQ(SplitDosPath("UPLOAD\\HI.TXT").name, "HI.TXT");
  EXPECT_EQ(SplitDosPath("A/B\\C").folder, "A/B\\");
  EXPECT_EQ(SplitDosPath("HI.TXT").folder, "");
  EXPECT_EQ(SplitDosPath("DOWNLOAD\\").name, "");
  // With "./" in front, a leading dash can't be read as an option.
  EXPECT_EQ(JoinHostPath("", "-x"), "./-x");
}

}  // namespace
}  // namespace varlisk::jmodem
