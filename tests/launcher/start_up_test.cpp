// The whole start-up in-process on a headless machine: VARLISK.DAT to the five settings, the
// colour scheme on the screen, and the failure reports.

#include "launcher/start_up.h"

#include <gtest/gtest.h>

#include <memory>

#include "launcher/launcher_program.h"
#include "tests/support/console/console_fakes.h"
#include "tests/support/process/recording_program.h"

namespace varlisk {
namespace {

using testing::ExitCodeOf;
using testing::RecordingSession;
using testing::TempFolder;

// A complete LauncherProgram on fakes, with a temporary folder as its current directory. The
// wiring holds pointers to the rig's own members, so a rig must stay where it was built.
struct Rig {
  explicit Rig(MachineSettings machineSettings = {}) {
    LauncherWiring wiring;
    wiring.machine = machineSettings;
    wiring.clock = &clock;
    wiring.waiter = &waiter;
    wiring.session = &session;
    wiring.files.currentDirectory = folder.path().string();
    wiring.keys = &keys;
    // No UART anywhere: the start-up never reaches the line, and the whole run touches no
    // device of the host.
    wiring.serialPorts = [](Machine& machine) {
      return std::make_unique<SerialPorts>(
          machine, std::array<std::string, 4>{"none", "none", "none", "none"});
    };
    program = std::make_unique<LauncherProgram>(wiring);
  }
  // Call this before LoadSettings or Run, which look for the file in the folder; a test that
  // leaves it out gets the missing-file report.
  void WriteSettings(const std::string& bytes) const {
    testing::WriteFile(folder / "VARLISK.DAT", bytes);
  }
  // Row and column count from 1 as on the screen, while ReadCell counts from 0: (24, 80) reads
  // cell (23, 79).
  uint8_t AttributeAt(int row, int column) const {
    return program->bios.video
        .ReadCell(0, static_cast<uint8_t>(row - 1), static_cast<uint8_t>(column - 1))
        .attribute;
  }

  // The order of the members matters: the waiter is built from the clock, and the program comes
  // last so that it is destroyed first, while all it points to still exists.
  TempFolder folder;
  host::FakeClock clock;
  host::FakeWaiter waiter{clock};
  RecordingSession session{false, false};
  testing::ScriptedKeys keys;
  std::unique_ptr<LauncherProgram> program;
};

struct SettingsCase {
  const char* name;
  std::string file;
  LauncherSettings settings;
  // Every line read counts, not just the five used as settings: the file of 150 lines gives 100.
  int16_t lines;
  uint8_t mode;       // after ApplyColorScheme
  uint8_t attribute;  // of the cleared screen
};

// Shown by the test runner as the case's name.
void PrintTo(const SettingsCase& c, std::ostream* os) {
  *os << c.name;
}

class LoadSettings : public ::testing::TestWithParam<SettingsCase> {};

TEST_P(LoadSettings, GivesTheFiveSettingsAndTheScheme) {
  const SettingsCase& c = GetParam();
  Rig rig;
  rig.WriteSettings(c.file);
  StartUp& startUp = rig.program->startUp;
  // The two steps are called directly because Run puts the start mode back before it returns,
  // which would hide the scheme. The file has to be loaded first, as the scheme follows from
  // ColorFlag: TRUE gives mode 2, while "true", "TRUE " and an empty flag leave mode 3.
  startUp.LoadSettings();
  startUp.ApplyColorScheme();
  const LauncherSettings& s = startUp.settings();
  EXPECT_EQ(s.ComPort, c.settings.ComPort);
  EXPECT_EQ(s.BaudRate, c.settings.BaudRate);
  EXPECT_EQ(s.DownloadPath, c.settings.DownloadPath);
  EXPECT_EQ(s.UploadPath, c.settings.UploadPath);
  EXPECT_EQ(s.ColorFlag, c.settings.ColorFlag);
  EXPECT_EQ(startUp.lineCount(), c.lines);
  EXPECT_EQ(rig.program->bios.video.Mode(), c.mode);
  EXPECT_EQ(rig.AttributeAt(1, 1), c.attribute);
  // A second cell far from the first shows that the attribute was not set in the top left corner
  // alone.
  EXPECT_EQ(rig.AttributeAt(24, 80), c.attribute);
  // The store issued handles 1, 2, 3, ... in line order; entry 0 is never written.
  EXPECT_EQ(startUp.LineHandles()[0], 0);
  // With an empty file the loop does not run, and entry 0 is all that is checked.
  for (int k = 1; k <= c.lines; ++k) EXPECT_EQ(startUp.LineHandles()[k], k);
  EXPECT_EQ(rig.session.standardOutput, "");
}

const std::string kLong(300, 'L');
// Fifty lines more than the reader takes, each holding its own number, so the five settings must
// come out as 1 to 5.
const std::string kManyLines = [] {
  std::string file;
  for (int i = 1; i <= 150; ++i) file += std::to_string(i) + "\r\n";
  return file;
}();

// Settings whose lines are missing are expected to be empty: three lines leave UploadPath and
// ColorFlag as "". In NulDropped the literal is split after \0 because an octal escape takes up to
// three digits, so \0600 would begin with the character \060, a '0', instead of a NUL.
INSTANTIATE_TEST_SUITE_P(
    Launcher, LoadSettings,
    ::testing::Values(
        SettingsCase{"ColourTrue",
                     "2\r\n9600\r\nDOWN\\\r\nUP\\\r\nTRUE\r\n",
                     {"2", "9600", "DOWN\\", "UP\\", "TRUE"},
                     5,
                     2,
                     0x1F},
        SettingsCase{"ColourFalse",
                     "1\r\n57600\r\n\r\n\r\nFALSE",
                     {"1", "57600", "", "", "FALSE"},
                     5,
                     3,
                     0x07},
        SettingsCase{
            "ThreeLines", "1\r\n2400\r\nD\\\r\n", {"1", "2400", "D\\", "", ""}, 3, 3, 0x07},
        SettingsCase{"LowerCaseTrueIsNoScheme",
                     "1\r\n1\r\n1\r\n1\r\ntrue\r\n",
                     {"1", "1", "1", "1", "true"},
                     5,
                     3,
                     0x07},
        SettingsCase{"TrailingBlankIsNoScheme",
                     "1\r\n1\r\n1\r\n1\r\nTRUE \r\n",
                     {"1", "1", "1", "1", "TRUE "},
                     5,
                     3,
                     0x07},
        SettingsCase{
            "CrAloneEndsLines", "2\r38400\r\r\rTRUE", {"2", "38400", "", "", "TRUE"}, 5, 2, 0x1F},
        SettingsCase{"LfOnlyIsOneLine",
                     "1\n2\n3\n4\nTRUE\n",
                     {"1\n2\n3\n4\nTRUE\n", "", "", "", ""},
                     1,
                     3,
                     0x07},
        SettingsCase{"EndOfFileMarkAfterLineThree",
                     "1\r\n2\r\n3\r\n\x1a"
                     "4\r\nTRUE\r\n",
                     {"1", "2", "3", "", ""},
                     3,
                     3,
                     0x07},
        SettingsCase{"NulDropped",
                     std::string("2\0\r\n9\0"
                                 "600\r\n",
                                 10),
                     {"2", "9600", "", "", ""},
                     2,
                     3,
                     0x07},
        SettingsCase{"EmptyFile", "", {"", "", "", "", ""}, 0, 3, 0x07},
        SettingsCase{
            "LongLineCut", kLong + "\r\n", {std::string(255, 'L'), "", "", "", ""}, 1, 3, 0x07},
        SettingsCase{"MoreThanAHundredLines", kManyLines, {"1", "2", "3", "4", "5"}, 100, 3, 0x07}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StartUp, WholeRunEndsWithExitCodeZeroAndTheStartModeBack) {
  Rig rig;
  rig.WriteSettings("1\r\n57600\r\nDOWNLOAD\\\r\nUPLOAD\\\r\nTRUE\r\n");
  // Typed before Run, which does not return until the menu has been left.
  rig.keys.Type("3");  // the menu's exit
  EXPECT_EQ(rig.program->Run(), 0);
  // The TRUE in the file switches to mode 2 during the run, so mode 3 here means it was put back.
  EXPECT_EQ(rig.program->bios.video.Mode(), 3);
  EXPECT_EQ(rig.session.standardOutput, "");
}

TEST(StartUp, MissingFileShowsOnlyTheReport) {
  Rig rig;
  // A failed start-up also ends with exit code 0; the report is the only sign of it.
  EXPECT_EQ(rig.program->Run(), 0);
  EXPECT_EQ(rig.session.standardOutput,
            "\nFile not found in module VARLISK  at address 0E91:0046\n");
  EXPECT_EQ(rig.program->startUp.lineCount(), 0);
  EXPECT_EQ(rig.program->bios.video.Mode(), 3);
  // The report came before any colour scheme, so the cell still has the attribute of a screen
  // without one.
  EXPECT_EQ(rig.AttributeAt(1, 1), 0x07);
}

TEST(StartUp, MissingFileOnATerminalWaitsForAKey) {
  Rig rig;
  // The rig lends its clock, waiter and empty folder, but its own program is never run. This test
  // needs a session with both flags true and keys of its own, so it wires a second program,
  // declared after them so that it is destroyed before them.
  testing::ScriptedKeys keys;
  keys.Type("k", 2'000'000);
  keys.KeepOpen(true);
  RecordingSession session(true, true);
  LauncherWiring wiring;
  wiring.clock = &rig.clock;
  wiring.waiter = &rig.waiter;
  wiring.keys = &keys;
  wiring.session = &session;
  wiring.files.currentDirectory = rig.folder.path().string();
  LauncherProgram program(wiring);
  EXPECT_EQ(program.Run(), 0);
  // No key left means that the program took the k before it ended.
  EXPECT_EQ(keys.left(), 0u);
  // On a terminal the report is looked for in keptAfterExit, and there it has no line break in
  // front.
  EXPECT_EQ(session.keptAfterExit, "File not found in module VARLISK  at address 0E91:0046\n");
}

TEST(StartUp, AnyOtherReasonNamesItself) {
  Rig rig;
  // A folder with the file's name exists but cannot be read as a file, which forces a failure
  // other than a missing file. The wording of the reason is left open; only the rest of the report
  // is fixed.
  std::filesystem::create_directory(rig.folder / "VARLISK.DAT");
  EXPECT_EQ(rig.program->Run(), 0);
  EXPECT_NE(rig.session.standardOutput.find(" in module VARLISK  at address 0E91:0046"),
            std::string::npos);
  EXPECT_EQ(rig.session.standardOutput.find("File not found"), std::string::npos);
}

TEST(StartUp, FileNameIsFoundWhateverItsCase) {
  Rig rig;
  // Only the name's case differs from the one the other tests write; one line is enough, as just
  // ComPort is checked.
  testing::WriteFile(rig.folder / "varlisk.dat", "2\r\n");
  rig.program->startUp.LoadSettings();
  EXPECT_EQ(rig.program->startUp.settings().ComPort, "2");
}

TEST(StartUp, StoreWithoutMemoryEndsWithTheFarstrqReport) {
  MachineSettings small;
  small.memory.conventionalKiB = 128;  // DOS and the program leave almost nothing for the store
  // The memory size must be set before this line, because the rig builds the program in its
  // constructor.
  Rig rig(small);
  rig.WriteSettings("1\r\n2\r\n");
  EXPECT_EQ(rig.program->Run(), 0);
  // The file is there and readable, so the failure comes from storing its lines, and the report
  // names FARSTRQ instead of VARLISK. The address is not compared.
  EXPECT_NE(rig.session.standardOutput.find("Out of memory in module FARSTRQ  at address "),
            std::string::npos)
      << rig.session.standardOutput;
}

}  // namespace
}  // namespace varlisk
