// A DOS name found in a host folder ignoring case: the one rule the launcher's DOS, the
// interpreter and the adapter share.

#include "platform/host/files/dos_name_lookup.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/support/files/files_temp_dir.h"

namespace varlisk::host {
namespace {

using testing::FilesTempDir;

TEST(UpperAsciiTest, OnlyTheAsciiLettersChange) {
  const struct {
    char c;
    char upper;
  } cases[] = {{'a', 'A'},
               {'z', 'Z'},
               {'A', 'A'},
               {'`', '`'},
               {'{', '{'},
               {'1', '1'},
               // Code page 437 and UTF-8 bytes stay: 0xE1 is not 'a' + 0x80, 0xA9 not 0x89.
               {'\xE1', '\xE1'},
               {'\xA9', '\xA9'},
               {'\x82', '\x82'}};
  for (const auto& c : cases) EXPECT_EQ(UpperAscii(c.c), c.upper) << int(c.c);
  EXPECT_EQ(UpperAsciiText("new.txt\xC3\xA9"), "NEW.TXT\xC3\xA9");
  EXPECT_TRUE(SameIgnoringCase("Hi.Txt", "HI.TXT"));
  EXPECT_FALSE(SameIgnoringCase("HI.TX", "HI.TXT"));
  EXPECT_FALSE(SameIgnoringCase("caf\xC3\xA9", "CAF\xC3\x89"));
}

class DosNameLookupTest : public ::testing::Test {
 protected:
  DosNameLookupTest() {
    dir.Write("Mixed.Txt", "mixed");
    dir.Write("both", "lower");
    dir.Write("BOTH", "upper");
    dir.Write("caf\xC3\xA9.txt", "utf-8");
    dir.Write("\xE1.dat", "cp437");
    dir.MakeDirectory("Sub/Deeper");
    dir.MakeDirectory("sub");
    dir.Write("Sub/Deeper/Data.txt", "deep");
    // A file and a folder whose names differ only in case: a folder part means the folder.
    dir.Write("data", "a file");
    dir.MakeDirectory("DATA");
  }

  FilesTempDir dir;
};

TEST_F(DosNameLookupTest, OneNameInAFolder) {
  const struct {
    const char* name;
    std::optional<std::string> found;
    WantedEntry wanted = WantedEntry::kAny;
  } cases[] = {
      {"MIXED.TXT", "Mixed.Txt"},
      {"mixed.txt", "Mixed.Txt"},
      {"Mixed.Txt", "Mixed.Txt"},
      // Two entries differing only in case: the one written, else the first in byte order.
      {"both", "both"},
      {"BOTH", "BOTH"},
      {"Both", "BOTH"},
      // Bytes outside ASCII compare as they are.
      {"CAF\xC3\xA9.TXT", "caf\xC3\xA9.txt"},
      {"CAF\xC3\x89.TXT", std::nullopt},
      {"\xE1.DAT", "\xE1.dat"},
      {"\xC1.dat", std::nullopt},
      {"SUB", "Sub"},
      {"data", "data"},
      {"data", "DATA", WantedEntry::kFolder},
      {"MIXED.TXT", std::nullopt, WantedEntry::kFolder},
      {"..", "..", WantedEntry::kFolder},
      {"missing", std::nullopt},
      {"MIXED.TX", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FindEntryIgnoringCase(dir.path(), c.name, c.wanted), c.found) << c.name;
    // The kind handed back is the entry's own, whether the folder was read or not.
    EntryKind kind = EntryKind::kOther;
    const std::optional<std::string> found =
        FindEntryIgnoringCase(dir.path(), c.name, c.wanted, &kind);
    if (found) {
      EXPECT_EQ(kind, HostEntryKind(JoinHostName(dir.path(), *found))) << c.name;
    }
  }
  EXPECT_EQ(EntriesNamed(dir.path(), "Both"), (std::vector<std::string>{"BOTH", "both"}));
  EXPECT_EQ(EntriesNamed(dir.path(), "both"), (std::vector<std::string>{"both", "BOTH"}));
}

TEST_F(DosNameLookupTest, AFolderPathPartByPart) {
  const std::string root = dir.path();
  const struct {
    const char* folder;
    std::optional<std::string> found;
  } cases[] = {
      {"SUB\\DEEPER", root + "/Sub/Deeper"},
      {"sub\\deeper\\", std::nullopt},  // the "sub" written has no "deeper"
      {"Sub/deeper", root + "/Sub/Deeper"},
      {"\\SUB\\\\DEEPER\\", root + "/Sub/Deeper"},  // empty parts are skipped
      {"sub", root + "/sub"},
      {"Sub\\.\\Deeper\\..", root + "/Sub/./Deeper/.."},
      {"data\\", root + "/DATA"},
      {"MIXED.TXT\\", std::nullopt},  // a file is no folder
      {"GONE\\DEEPER", std::nullopt},
      {"SUB\\GONE", std::nullopt},
      {"", root},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FindFolderIgnoringCase(root, c.folder), c.found) << c.folder;
  }
  EXPECT_EQ(FindFolderIgnoringCase("", ""), "");
}

TEST_F(DosNameLookupTest, TheNameAsWrittenInAFolderThatCannotBeListed) {
  dir.MakeDirectory("locked");
  dir.Write("locked/Secret", "s");
  ASSERT_EQ(chmod(dir.PathOf("locked").c_str(), 0111), 0);
  EXPECT_EQ(FindEntryIgnoringCase(dir.PathOf("locked"), "Secret"), "Secret");
  EXPECT_EQ(FindFolderIgnoringCase(dir.path(), "LOCKED"), dir.PathOf("locked"));
  ASSERT_EQ(chmod(dir.PathOf("locked").c_str(), 0755), 0);
}

}  // namespace
}  // namespace varlisk::host
