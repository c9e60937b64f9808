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

#include "tests/support/process/host_programs.h"
#include "tests/support/process/recording_program.h"
#include "tests/support/terminal/tmux_pane.h"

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
  for (const char* name : {"varlisk", "varlisk-command", "JMODEM", "varlisk-minicom",
                           "varlisk-picocom", "varlisk-setup"}) {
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

// The README's install strips the programs: no debug information in what is installed.
TEST_F(Installed, TheProgramsCarryNoDebugInformation) {
  ASSERT_TRUE(testing::ProgramOnPath("readelf"));
  for (const char* name : {"varlisk", "varlisk-command"}) {
    const std::string sections =
        testing::CommandOutput("readelf -S -W '" + (bin_ / name).string() + "'");
    ASSERT_NE(sections.find(".text"), std::string::npos) << name << sections;
    EXPECT_EQ(sections.find(".debug_"), std::string::npos) << name;
    EXPECT_EQ(sections.find(".symtab"), std::string::npos) << name;
  }
}

// What every Linux program answers before it does anything: help and version on standard
// output with status 0; for the scripts anything else is a usage on standard error with status 2.
// No settings folder, no terminal, no port is needed for any of it.
TEST_F(Installed, HelpVersionAndUsageBeforeAnythingElse) {
  struct Case {
    const char* program;
    std::vector<std::string> arguments;
    int status;
    const char* output;  // the start of standard output
    const char* errors;  // found in standard error
  };
  const std::vector<Case> cases = {
      {"varlisk", {"--help"}, 0, "Usage: varlisk [--help | --version]", ""},
      {"varlisk", {"-h"}, 0, "Usage: varlisk [--help | --version]", ""},
      {"varlisk", {"--version"}, 0, "varlisk 1.0\n", ""},
      {"varlisk", {"-V"}, 0, "varlisk 1.0\n", ""},
      // Wherever it stands among arguments that are not used.
      {"varlisk", {"--help", "x"}, 0, "Usage: varlisk [--help | --version]", ""},
      {"varlisk", {"/dev/ttyUSB0", "-V"}, 0, "varlisk 1.0\n", ""},
      {"varlisk-minicom", {"--help"}, 0, "usage: varlisk-minicom DEVICE [FOLDER]", ""},
      {"varlisk-minicom", {"--version"}, 0, "varlisk-minicom 1.0\n", ""},
      {"varlisk-picocom", {"--help"}, 0, "usage: varlisk-picocom [--folder FOLDER]", ""},
      {"varlisk-picocom", {}, 2, "", "standard input is not a serial port"},
      {"varlisk-setup", {"--help"}, 0, "usage: varlisk-setup [FOLDER]", ""},
      {"varlisk-setup", {"-x"}, 2, "", "usage: varlisk-setup [FOLDER]"},
  };
  // The settings folder is empty: nothing of the programs may start.
  fs::create_directories(dir() / "empty");
  for (const Case& c : cases) {
    std::vector<std::string> arguments = {(bin_ / c.program).string()};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    fs::remove(dir() / "screen");
    fs::remove(dir() / "errors");
    EXPECT_EQ(Run(arguments, dir() / "empty"), c.status) << c.program << " " << arguments.back();
    const std::string output = testing::ReadWholeFile(dir() / "screen");
    const std::string errors = testing::ReadWholeFile(dir() / "errors");
    EXPECT_EQ(output.rfind(c.output, 0), 0u) << c.program << " " << arguments.back() << output;
    EXPECT_NE(errors.find(c.errors), std::string::npos) << c.program << " " << errors;
    EXPECT_EQ(c.status == 0 ? errors : output, "") << c.program;
    EXPECT_EQ(errors.find_first_of("\x1b\x9b\x9d"), std::string::npos) << c.program << errors;
    EXPECT_FALSE(fs::exists(dir() / "empty" / "VARGET.BAT"));
  }
  EXPECT_FALSE(fs::exists(dir() / "runs"));
}

// An answer that cannot be written (standard output on a full disk) is a failure the user hears
// of, never a silent status.
TEST_F(Installed, AnAnswerThatCannotBeWrittenIsSaid) {
  struct Case {
    const char* argument;
    const char* errors;
  };
  const std::vector<Case> cases = {
      {"--help", "varlisk: could not write the help: No space left on device\n"},
      {"--version", "varlisk: could not write the version: No space left on device\n"},
  };
  for (const Case& c : cases) {
    fs::remove(dir() / "errors");
    EXPECT_EQ(testing::RunToEnd({.arguments = {(bin_ / "varlisk").string(), c.argument},
                                 .folder = dir(),
                                 .output = "/dev/full",
                                 .errors = dir() / "errors"},
                                60),
              1)
        << c.argument;
    EXPECT_EQ(testing::ReadWholeFile(dir() / "errors"), c.errors);
  }
}

// The launcher takes its settings from VARLISK.DAT only: what an entry of a communications
// program appends (a port, a file name, an option) is not used, the program runs as without it,
// and one plain line after the end says so.
TEST_F(Installed, TheLauncherRunsAsUsualWithArgumentsItDoesNotUse) {
  struct Case {
    std::vector<std::string> arguments;
    const char* note;
  };
  const std::vector<Case> cases = {
      {{"/dev/ttyUSB0"},
       "varlisk: the argument '/dev/ttyUSB0' was not used: Varlisk takes its settings from "
       "VARLISK.DAT in the folder it runs in (see varlisk --help)\n"},
      {{"--colour", "B.ZIP"},
       "varlisk: the arguments '--colour' 'B.ZIP' were not used: Varlisk takes its settings from "
       "VARLISK.DAT in the folder it runs in (see varlisk --help)\n"},
      // CSI and OSC, as a byte, as UTF-8 and as ESC: shown, never acted on.
      {{"--\x9b"
        "2J\xc2\x9b"
        "2J\x1b]0;x"},
       "varlisk: the argument '--?2J"},
  };
  MakeSettingsFolder(dir() / "settings");
  for (const Case& c : cases) {
    std::vector<std::string> arguments = {(bin_ / "varlisk").string()};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    fs::remove(dir() / "runs");
    EXPECT_EQ(Run(arguments, dir() / "settings", {{"VARLISK_COM1", "/dev/null"}}), 0)
        << arguments.back();
    EXPECT_EQ(ReadRecord(dir() / "runs"),
              std::vector<std::string>{"JMODEM{" + (dir() / "settings").string() +
                                       "}</dev/null>[S1][UP\\A.ZIP]"});
    const std::string errors = testing::ReadWholeFile(dir() / "errors");
    EXPECT_NE(errors.find(c.note), std::string::npos) << errors;
    EXPECT_EQ(errors.find_first_of("\x1b\x9b\x9d"), std::string::npos) << errors;
  }
}

// The manual, as man finds it after the install and as it reads in the tree.
TEST_F(Installed, TheManualIsInstalledAndReadsWithoutWarnings) {
  ASSERT_TRUE(testing::ProgramOnPath("man")) << "man is missing: run scripts/ensure-packages";
  const fs::path page = bin_.parent_path() / "share" / "man" / "man1" / "varlisk.1";
  ASSERT_TRUE(fs::is_regular_file(page));
  // man finds the pages of a bin folder on PATH in its ../share/man.
  EXPECT_EQ(testing::CommandOutput("env -u MANPATH PATH='" + bin_.string() +
                                   ":/usr/bin:/bin' man -w varlisk 2>&1"),
            page.string() + "\n");
  const std::string warnings = testing::CommandOutput("MANWIDTH=80 man --warnings -l '" +
                                                      page.string() + "' 2>&1 >/dev/null");
  EXPECT_EQ(warnings, "");
  const std::string text = testing::CommandOutput("MANWIDTH=80 MAN_KEEP_FORMATTING= man -l '" +
                                                  page.string() + "' 2>/dev/null | col -b");
  for (const char* section :
       {"SYNOPSIS", "THE SETTINGS FILE", "ENVIRONMENT", "VARLISK_COM1", "COMSPEC", "VARLISK_FOLDER",
        "FILES", "COMPANIONS", "WHAT A RECEIVE KEEPS AND REFUSES", "MINICOM", "PICOCOM",
        "EXIT STATUS", "DIAGNOSTICS", "File not found in module VARLISK", "Illegal function call",
        "Input past end of file", "Bad command or file name"}) {
    EXPECT_NE(text.find(section), std::string::npos) << section;
  }
}

// A newcomer's settings folder in one command: the sample settings with CR LF line ends and
// the two folders it names; a second run changes nothing that is there.
TEST_F(Installed, TheSetupMakesASettingsFolderAndNeverOverwrites) {
  const fs::path sample = bin_.parent_path() / "share" / "varlisk" / "VARLISK.DAT";
  ASSERT_EQ(testing::ReadWholeFile(sample), "1\r\n57600\r\nDOWNLOAD\\\r\nUPLOAD\\\r\nTRUE\r\n");
  const fs::path folder = dir() / "home" / "varlisk";
  const std::map<std::string, std::optional<std::string>> home = {
      {"HOME", (dir() / "home").string()}};
  EXPECT_EQ(Run({(bin_ / "varlisk-setup").string()}, dir(), home), 0)
      << testing::ReadWholeFile(dir() / "errors");
  EXPECT_EQ(testing::ReadWholeFile(folder / "VARLISK.DAT"), testing::ReadWholeFile(sample));
  EXPECT_TRUE(fs::is_directory(folder / "DOWNLOAD"));
  EXPECT_TRUE(fs::is_directory(folder / "UPLOAD"));

  WriteFile(folder / "VARLISK.DAT", "2\r\n9600\r\n");
  WriteFile(folder / "UPLOAD" / "A.ZIP", "kept");
  EXPECT_EQ(Run({(bin_ / "varlisk-setup").string(), folder.string()}, dir()), 0);
  EXPECT_EQ(testing::ReadWholeFile(folder / "VARLISK.DAT"), "2\r\n9600\r\n");
  EXPECT_EQ(testing::ReadWholeFile(folder / "UPLOAD" / "A.ZIP"), "kept");
  EXPECT_NE(testing::ReadWholeFile(dir() / "screen").find("already there; left as it is"),
            std::string::npos);

  // The folder made is one Varlisk starts in.
  MakeSettingsFolder(dir() / "unused");
  fs::copy_file(dir() / "unused" / "JMODEM", folder / "JMODEM");
  EXPECT_EQ(Run({(bin_ / "varlisk").string()}, folder, {{"VARLISK_COM1", "/dev/null"}}), 0);
  EXPECT_EQ(ReadRecord(dir() / "runs"),
            std::vector<std::string>{"JMODEM{" + folder.string() + "}</dev/null>[S2][A.ZIP]"});
}

}  // namespace
}  // namespace varlisk
