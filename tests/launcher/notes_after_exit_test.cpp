// The plain lines the program leaves for the user's terminal after its end: the failure and
// break reports in plain words with the folder, a settings file with LF-only line ends, a rate
// outside the table. The settings themselves are used exactly as read.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "launcher/console/failure_sites.h"
#include "launcher/console/failure_words.h"
#include "launcher/launcher_program.h"
#include "tests/support/console/console_fakes.h"
#include "tests/support/launcher/launcher_rig.h"
#include "tests/support/process/recording_program.h"
#include "tests/support/process/unprivileged_scope.h"
#include "tests/support/serial/serial_pty.h"

namespace varlisk {
namespace {

using testing::LauncherRig;

std::vector<std::string> NotesOfRun(LauncherRig& rig, const std::string& keys) {
  rig.keys.Type(keys);
  EXPECT_EQ(rig.Run(), 0);
  return rig.program->console.NotesAfterExit();
}

TEST(NotesAfterExit, SayWhatAboutTheSettingsFileIsMostLikelyNotMeant) {
  struct Case {
    const char* label;
    std::optional<std::string> settings;
    std::vector<std::string> notes;  // "<folder>" stands for the settings folder
  };
  const std::vector<Case> cases = {
      {"AllWell", "1\r\n57600\r\nD\\\r\nU\\\r\nTRUE\r\n", {}},
      {"CrAloneIsALineEndToo", "1\r38400\rD\\\rU\\\rTRUE\r", {}},
      {"RateOutsideTheTable",
       "1\r\n19200\r\nD\\\r\nU\\\r\nTRUE\r\n",
       {"varlisk: VARLISK.DAT: '19200' is not one of 57600, 38400, 9600, 2400, 1200; 57600 "
        "was used"}},
      {"RateWithATrailingBlank",
       "1\r\n9600 \r\nD\\\r\nU\\\r\nTRUE\r\n",
       {"varlisk: VARLISK.DAT: '9600 ' is not one of 57600, 38400, 9600, 2400, 1200; 57600 "
        "was used"}},
      {"RateWithAControlCharacter",
       "1\r\n96\x1b"
       "00\r\nD\\\r\nU\\\r\nTRUE\r\n",
       {"varlisk: VARLISK.DAT: '96\\x1B00' is not one of 57600, 38400, 9600, 2400, 1200; 57600 "
        "was used"}},
      {"NoRate",
       "1\r\n",
       {"varlisk: VARLISK.DAT: an empty rate (line 2) is not one of 57600, 38400, 9600, 2400, "
        "1200; 57600 was used"}},
      {"LineFeedsAlone",
       "1\n57600\nD\\\nU\\\nTRUE\n",
       {"varlisk: VARLISK.DAT in <folder> has lines ended by LF alone and was read as one line; "
        "write it with CR LF, e.g. `sed -i 's/\\r*$/\\r/' VARLISK.DAT` in that folder"}},
      {"NoSettingsFile",
       std::nullopt,
       {"varlisk: no VARLISK.DAT in <folder>; start Varlisk in the folder that holds it, or make "
        "one there with varlisk-setup"}},
  };
  for (const Case& c : cases) {
    LauncherRig rig({c.settings});
    std::vector<std::string> expected;
    for (std::string note : c.notes) {
      if (const size_t at = note.find("<folder>"); at != std::string::npos) {
        note.replace(at, 8, rig.folder.path().string());
      }
      expected.push_back(note);
    }
    EXPECT_EQ(NotesOfRun(rig, "3"), expected) << c.label;
  }
}

// A setting the port's device did not take (a rate it would not run) is said after the rest,
// however the run ended.
TEST(NotesAfterExit, ASettingThePortDidNotTakeIsSaidLast) {
  const std::string problem = "the device runs at 38400 bps, not the 57600 bps the program set";
  for (const char* keys : {"3", "1\x03"}) {
    SCOPED_TRACE(keys);
    LauncherRig rig({"1\r\n57600\r\nD\\\r\nU\\\r\nTRUE\r\n"});
    rig.com1->settingsProblem = problem;
    const std::vector<std::string> notes = NotesOfRun(rig, keys);
    ASSERT_FALSE(notes.empty());
    EXPECT_EQ(notes.back(), "varlisk: COM1 is " + SerialPorts::DeviceForPort(1) + ": " + problem);
  }
}

TEST(NotesAfterExit, TheSettingsAreStillUsedAsRead) {
  LauncherRig rig({"1\n57600\nD\\\nU\\\nTRUE\n"});
  NotesOfRun(rig, "3");
  EXPECT_EQ(rig.program->startUp.settings().ComPort, "1\n57600\nD\\\nU\\\nTRUE\n");
  EXPECT_TRUE(rig.program->startUp.settings().BaudRate.empty());
}

TEST(NotesAfterExit, ReportsInPlainWords) {
  struct Case {
    const char* label;
    std::string keys;
    const char* settings;
    const char* note;
  };
  const std::vector<Case> cases = {
      {"Break", "1\x03", "1\r\n57600\r\nD\\\r\nU\\\r\nTRUE\r\n", kBreakInPlainWords},
      {"InputEnded", "", "1\r\n57600\r\nD\\\r\nU\\\r\nTRUE\r\n",
       "varlisk: the input ended before every answer was given; nothing was run"},
      {"CommandTooLong", "1" + std::string(120, 'A') + "\r", "1\r\n57600\r\nD\\\r\nU\\\r\nTRUE\r\n",
       "varlisk: the JMODEM command line is longer than 124 characters and was not run; shorten "
       "the path in VARLISK.DAT or the file name"},
  };
  for (const Case& c : cases) {
    LauncherRig rig({std::string(c.settings)});
    const std::vector<std::string> notes = NotesOfRun(rig, c.keys);
    EXPECT_EQ(notes, std::vector<std::string>{c.note}) << c.label;
  }
}

// COM1 on a host device by name, as the program has it: the menu screen is the same as with the
// port there; the note names the port, the device, the host's reason and what became of it.
TEST(NotesAfterExit, APortThatCouldNotBeOpenedIsNotedNotShown) {
  testing::TempFolder folder;
  testing::WriteFile(folder / "VARLISK.DAT", "1\r\n57600\r\nD\\\r\nU\\\r\nTRUE\r\n");
  // A serial device the user may not open: a pty's slave that nobody may read or write.
  testing::PtyPair pty;
  ASSERT_TRUE(pty.ok());
  std::filesystem::permissions(pty.slaveName(), std::filesystem::perms::none);
  const std::string device = (folder / "ttyUSB0").string();
  std::filesystem::create_symlink(pty.slaveName(), device);
  host::FakeClock clock;
  host::FakeWaiter waiter{clock};
  testing::ScriptedKeys keys;
  keys.Type("3", 100'000);  // a while later: the menu is shown while it waits
  testing::RecordingSession session{false, false};
  testing::RecordingDisplay display;
  LauncherWiring wiring;
  wiring.display = &display;
  wiring.clock = &clock;
  wiring.waiter = &waiter;
  wiring.keys = &keys;
  wiring.session = &session;
  wiring.files.currentDirectory = folder.path().string();
  wiring.serialPorts = [&](Machine& machine) {
    return std::make_unique<SerialPorts>(
        machine, std::array<std::string, 4>{device, "none", "none", "none"});
  };
  LauncherProgram program(wiring);
  {
    // As a user: the superuser opens through the permissions.
    testing::UnprivilegedScope asAUser(folder.path());
    EXPECT_EQ(program.Run(), 0);
  }
  const std::string notice = "COM1 is " + device + ": Permission denied";
  // The menu's wait: rows 9, 13, 14 and 16 to 18 blank, as they always are.
  const testing::ShownFrame* menu = nullptr;
  for (const testing::ShownFrame& frame : display.frames) {
    if (frame.cursorRow == 21 && frame.cursorColumn == 1) menu = &frame;
  }
  ASSERT_NE(menu, nullptr);
  for (const int blank : {9, 13, 14, 16, 17, 18}) {
    EXPECT_EQ(menu->RowText(blank), std::string(80, ' ')) << blank;
  }
  EXPECT_EQ(menu->RowText(12).rfind("               3}  Exit", 0), 0u);
  EXPECT_EQ(menu->RowText(15).rfind("               Press Selection", 0), 0u);
  EXPECT_EQ(program.console.NotesAfterExit(),
            std::vector<std::string>{"varlisk: " + notice +
                                     "; COM1 was not opened: set VARLISK_COM1 to the device of "
                                     "the call"});
}

TEST(FailureInPlainWords, NamesTheFileTheFolderAndWhatToDo) {
  struct Case {
    const char* message;
    const char* module;
    uint16_t site;
    const char* note;
  };
  const Case cases[] = {
      {"Permission denied", kLauncherModule, failure_site::kSettingsOpen,
       "varlisk: VARLISK.DAT in /home/you/varlisk cannot be opened (Permission denied); make it "
       "a plain file you can read"},
      {"Access denied", kLauncherModule, failure_site::kBatchFileOpen + 0x1000,
       "varlisk: VARGET.BAT in /home/you/varlisk cannot be written (Access denied); nothing was "
       "run; make the folder writable or remove the old VARGET.BAT"},
      {"Out of memory", "FARSTRQ", 0x0123,
       "varlisk: Out of memory in FARSTRQ while keeping the lines of VARLISK.DAT; a smaller "
       "VARLISK.DAT needs less"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FailureInPlainWords(c.message, c.module, c.site, "/home/you/varlisk"), c.note);
  }
}

}  // namespace
}  // namespace varlisk
