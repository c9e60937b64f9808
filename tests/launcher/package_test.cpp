// The Debian package the README makes (`cmake --build build --target package`), made here by
// cpack from the build under test into the test's own folder: its control fields, the files it
// holds and nothing else, and, unpacked into a scratch root as dpkg puts it, the programs run,
// the settings maker finds the sample beside them and the manual reads without warnings.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>

#include "tests/support/process/host_programs.h"
#include "tests/support/terminal/tmux_pane.h"

namespace varlisk {
namespace {

namespace fs = std::filesystem;
using testing::CommandOutput;

class DebianPackage : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* program : {"cpack", "dpkg-deb", "man"}) {
      ASSERT_TRUE(testing::ProgramOnPath(program))
          << program << " is missing: run scripts/ensure-packages";
    }
    const char* build = std::getenv("VARLISK_BUILD_DIR");
    ASSERT_NE(build, nullptr) << "no build named (run through ctest)";
    // Into a folder of its own: the build's own package and cpack's staging stay untouched.
    const int status = testing::RunToEnd(
        {.arguments = {"cpack", "--config", (fs::path(build) / "CPackConfig.cmake").string(), "-B",
                       (dir() / "package").string()},
         .output = dir() / "cpack.out",
         .errors = dir() / "cpack.err"},
        300);
    ASSERT_EQ(status, 0) << testing::ReadWholeFile(dir() / "cpack.out")
                         << testing::ReadWholeFile(dir() / "cpack.err");
    for (const fs::directory_entry& entry : fs::directory_iterator(dir() / "package")) {
      if (entry.path().extension() == ".deb") deb_ = entry.path();
    }
    ASSERT_FALSE(deb_.empty()) << testing::ReadWholeFile(dir() / "cpack.out");
  }
  const fs::path& dir() const { return folder_.path(); }
  std::string Field(const std::string& name) {
    std::string value = CommandOutput("dpkg-deb -f '" + deb_.string() + "' " + name);
    value.erase(value.find_last_not_of('\n') + 1);
    return value;
  }

  testing::TempFolder folder_;
  fs::path deb_;
};

// One package for all of it: cpack checks the build first, and one at a time is all a build folder
// takes.
TEST_F(DebianPackage, OfTheBuildHoldsWhatTheInstallPutsUnderUsrAndRunsUnpacked) {
  EXPECT_EQ(Field("Package"), "varlisk");
  EXPECT_EQ(deb_.filename().string().rfind("varlisk_" + Field("Version") + "_", 0), 0u) << deb_;
  // The transfers go through lrzsz's sz and rz (programs linked against shared libraries name
  // those too).
  std::set<std::string> depends;
  std::istringstream items(Field("Depends"));
  for (std::string item; std::getline(items, item, ',');) {
    depends.insert(item.substr(item.find_first_not_of(' ')));
  }
  EXPECT_EQ(depends.count("lrzsz"), 1u) << Field("Depends");
  EXPECT_NE(Field("Description").find("JMODEM"), std::string::npos);

  // The programs, the manual and the sample settings, under /usr, and nothing else.
  std::set<std::string> files;
  std::istringstream listing(CommandOutput("dpkg-deb -c '" + deb_.string() + "'"));
  for (std::string line; std::getline(listing, line);) {
    if (line.empty() || line[0] == 'd') continue;
    const std::string path = line.substr(line.find("./"));
    files.insert(path);
    // Owned by root, as a package's files are: a user's numbers would land in /usr as they are.
    EXPECT_NE(line.find(" root/root "), std::string::npos) << line;
    if (path.find("/bin/") != std::string::npos) {
      EXPECT_EQ(line.rfind("-rwxr-xr-x", 0), 0u) << line;
    }
  }
  EXPECT_EQ(files, (std::set<std::string>{
                       "./usr/bin/JMODEM",
                       "./usr/bin/varlisk",
                       "./usr/bin/varlisk-command",
                       "./usr/bin/varlisk-minicom",
                       "./usr/bin/varlisk-picocom",
                       "./usr/bin/varlisk-setup",
                       "./usr/share/man/man1/varlisk.1",
                       "./usr/share/varlisk/VARLISK.DAT",
                   }));

  // Unpacked into a scratch root as dpkg puts it.
  const fs::path root = dir() / "root";
  ASSERT_EQ(testing::RunToEnd({.arguments = {"dpkg-deb", "-x", deb_.string(), root.string()}}, 60),
            0);
  const fs::path bin = root / "usr" / "bin";
  // The version the package carries is the one the program answers with.
  EXPECT_EQ(CommandOutput("'" + (bin / "varlisk").string() + "' --version"),
            "varlisk " + Field("Version") + "\n");
  // The sample settings beside the programs, as the package put them.
  const std::string made = CommandOutput("'" + (bin / "varlisk-setup").string() + "' '" +
                                         (dir() / "settings").string() + "' 2>&1");
  EXPECT_EQ(testing::ReadWholeFile(dir() / "settings" / "VARLISK.DAT"),
            testing::ReadWholeFile(root / "usr" / "share" / "varlisk" / "VARLISK.DAT"))
      << made;
  const fs::path page = root / "usr" / "share" / "man" / "man1" / "varlisk.1";
  EXPECT_EQ(CommandOutput("MANWIDTH=80 man --warnings -l '" + page.string() + "' 2>&1 >/dev/null"),
            "");
  const std::string text = CommandOutput("MANWIDTH=80 man -l '" + page.string() + "' 2>/dev/null");
  EXPECT_NE(text.find("SYNOPSIS"), std::string::npos) << text;
  EXPECT_NE(text.find("varlisk - full-screen launcher for the JMODEM file-transfer program"),
            std::string::npos)
      << text;
}

}  // namespace
}  // namespace varlisk
