// The install a user makes (`cmake --install`): the programs and scripts land in bin/, the
// installed launcher finds the installed command interpreter without the build folder, and the
// minicom entry starts it in the settings folder with minicom's port as COM1.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/host_programs.h"
#include "tests/support/recording_program.h"
#include "tests/support/tmux_pane.h"

namespace varlisk {
namespace {

namespace fs = std::filesystem;
using testing::ReadRecord;
using testing::WriteFile;

class Installed : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(testing::ProgramOnPath("cmake")) << "cmake is missing";
    bin_ = testing::InstallBuild(dir() / "prefix");
    ASSERT_FALSE(bin_.empty()) << "the build could not be installed (run through ctest)";
  }
  const fs::path& dir() const { return folder_.path(); }
  // A settings folder whose JMODEM records where it ran, with which arguments and port.
  void MakeSettingsFolder(const fs::path& folder) {
    fs::create_directories(folder);
    WriteFile(folder / "VARLISK.DAT", "1\r\n57600\r\nIN\\\r\nUP\\\r\nFALSE\r\n");
    testing::RecordingProgram jmodem("JMODEM");
    jmodem.recordFolder = true;
    jmodem.recordVariable = "VARLISK_COM1";
    testing::WriteRecordingProgram(folder / "JMODEM", jmodem, dir() / "runs");
  }
  // Runs an installed program headless with a send of A.ZIP as its keys. PATH holds the
  // system's folders only: nothing of the build, nothing of the install.
  int Run(const std::vector<std::string>& arguments, const fs::path& folder,
          std::map<std::string, std::optional<std::string>> environment = {}) {
    WriteFile(dir() / "keys", "1A.ZIP\r");
    environment.emplace("PATH", "/usr/local/bin:/usr/bin:/bin");
    environment.emplace("COMSPEC", std::nullopt);
    environment.emplace("VARLISK_COM1", std::nullopt);
    environment.emplace("VARLISK_COM2", "none");
    return testing::RunToEnd({.arguments = arguments,
                              .folder = folder,
                              .input = dir() / "keys",
                              .output = dir() / "screen",
                              .errors = dir() / "errors",
                              .environment = environment},
                             60);
  }

  testing::TempFolder folder_;
  fs::path bin_;
};

TEST_F(Installed, EveryProgramIsInBinAndExecutable) {
  for (const char* name : {"varlisk", "varlisk-command", "JMODEM", "varlisk-minicom"}) {
    const fs::path path = bin_ / name;
    ASSERT_TRUE(fs::is_regular_file(path)) << path;
    EXPECT_NE(fs::status(path).permissions() & fs::perms::owner_exec, fs::perms::none) << path;
  }
}

TEST_F(Installed, TheLauncherRunsTheInterpreterInstalledBesideIt) {
  MakeSettingsFolder(dir() / "settings");
  EXPECT_EQ(Run({(bin_ / "varlisk").string()}, dir() / "settings", {{"VARLISK_COM1", "/dev/null"}}),
            0)
      << testing::ReadWholeFile(dir() / "errors");
  EXPECT_EQ(ReadRecord(dir() / "runs"),
            std::vector<std::string>{"JMODEM{" + (dir() / "settings").string() +
                                     "}</dev/null>[S1][UP\\A.ZIP]"});
}

// Where the minicom entry looks for VARLISK.DAT: its second argument, else VARLISK_FOLDER, else
// ~/varlisk; minicom's port (its first argument) is COM1 in every case.
struct FolderCase {
  const char* label;
  bool folderArgument;
  bool folderVariable;
  const char* expectedFolder;  // under the test's folder
};
// Test lists show a case by its label.
void PrintTo(const FolderCase& c, std::ostream* out) {
  *out << c.label;
}

class MinicomEntry : public Installed, public ::testing::WithParamInterface<FolderCase> {};

TEST_P(MinicomEntry, RunsTheLauncherInTheSettingsFolder) {
  const FolderCase& c = GetParam();
  for (const char* folder : {"by-argument", "by-variable", "home/varlisk"}) {
    MakeSettingsFolder(dir() / folder);
  }
  std::vector<std::string> arguments = {(bin_ / "varlisk-minicom").string(), "/dev/null"};
  if (c.folderArgument) arguments.push_back((dir() / "by-argument").string());
  std::map<std::string, std::optional<std::string>> environment = {
      {"HOME", (dir() / "home").string()}, {"VARLISK_FOLDER", std::nullopt}};
  if (c.folderVariable) environment["VARLISK_FOLDER"] = (dir() / "by-variable").string();

  EXPECT_EQ(Run(arguments, dir(), environment), 0) << testing::ReadWholeFile(dir() / "errors");
  EXPECT_EQ(ReadRecord(dir() / "runs"),
            std::vector<std::string>{"JMODEM{" + (dir() / c.expectedFolder).string() +
                                     "}</dev/null>[S1][UP\\A.ZIP]"});
}

INSTANTIATE_TEST_SUITE_P(
    Folders, MinicomEntry,
    ::testing::Values(FolderCase{"Argument", true, true, "by-argument"},
                      FolderCase{"Variable", false, true, "by-variable"},
                      FolderCase{"DefaultInHome", false, false, "home/varlisk"}),
    [](const ::testing::TestParamInfo<FolderCase>& info) { return info.param.label; });

TEST_F(Installed, TheMinicomEntryRefusesAMissingFolderOrDevice) {
  struct Case {
    std::vector<std::string> arguments;
    const char* message;
  };
  const std::vector<Case> cases = {
      {{"/dev/null", (dir() / "gone").string()}, "no settings folder"},
      {{}, "usage: varlisk-minicom DEVICE [FOLDER]"},
      {{""}, "usage: varlisk-minicom DEVICE [FOLDER]"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> arguments = {(bin_ / "varlisk-minicom").string()};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    fs::remove(dir() / "errors");
    EXPECT_EQ(Run(arguments, dir()), 2) << c.message;
    EXPECT_NE(testing::ReadWholeFile(dir() / "errors").find(c.message), std::string::npos)
        << testing::ReadWholeFile(dir() / "errors");
    EXPECT_FALSE(fs::exists(dir() / "runs"));
  }
}

}  // namespace
}  // namespace varlisk
