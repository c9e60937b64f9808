// The failure report and the break report's key prompt, on a terminal and redirected; the
// libraries' runtime errors; EndProgram.

#include <gtest/gtest.h>

#include <string>

#include "launcher/console/dos_error_messages.h"
#include "launcher/console/failure_sites.h"
#include "tests/support/console/console_fakes.h"

namespace varlisk {
namespace {

using testing::ConsoleRig;
using testing::ExitCodeOf;

constexpr FailureLocation kWhere{0x0E91, 0x0046};
const std::string kLine = "File not found in module VARLISK  at address 0E91:0046";

std::string Padded(const std::string& text) {
  return text + std::string(80 - text.size(), ' ');
}

TEST(FailureReport, OnATerminalShowsTheLineThenWaitsForAKey) {
  ConsoleRig rig(true);
  rig.keys.Type("a");             // typed ahead: dropped after the pause
  rig.keys.Type("b", 3'000'000);  // the key that ends it
  rig.keys.Type("c", 4'000'000);
  rig.keys.KeepOpen(true);
  const auto exitCode = ExitCodeOf([&] { rig.console.Fail("File not found", "VARLISK", kWhere); });
  ASSERT_EQ(exitCode, 0);
  EXPECT_EQ(rig.RowText(1), Padded(""));
  EXPECT_EQ(rig.RowText(2), Padded(kLine));
  EXPECT_EQ(rig.RowText(3), Padded(""));
  EXPECT_EQ(rig.RowText(4), Padded("Hit any key to return to system"));
  EXPECT_EQ(rig.test.clock.NowMicros(), 3'000'000);
  EXPECT_EQ(rig.keys.left(), 1u);
  EXPECT_EQ(rig.console.row(), 5);
  // Written again to the user's screen once it is back.
  EXPECT_EQ(rig.session.keptAfterExit, kLine + "\n");
  EXPECT_EQ(rig.session.standardOutput, "");
}

struct RedirectionCase {
  const char* name;
  bool inputTerminal, outputTerminal;
};

// Shown by the test runner as the case's name.
void PrintTo(const RedirectionCase& c, std::ostream* os) {
  *os << c.name;
}

class FailureReportRedirected : public ::testing::TestWithParam<RedirectionCase> {};

TEST_P(FailureReportRedirected, EndsWithoutWaiting) {
  const RedirectionCase& c = GetParam();
  testing::TestMachine test;
  testing::ScriptedKeys keys("xyz");
  testing::RecordingSession session(c.inputTerminal, c.outputTerminal);
  Bios bios(test.machine, {}, nullptr, &keys);
  DosExec dosExec(test.machine);
  Console console(test.machine, bios, dosExec, session);
  const auto exitCode = ExitCodeOf([&] { console.Fail("File not found", "VARLISK", kWhere); });
  ASSERT_EQ(exitCode, 0);
  EXPECT_EQ(keys.left(), 3u);  // no key was read
  EXPECT_EQ(test.clock.NowMicros(), 0);
  if (c.outputTerminal) {
    EXPECT_EQ(session.keptAfterExit, kLine + "\n");
    EXPECT_EQ(session.standardOutput, "");
  } else {
    EXPECT_EQ(session.standardOutput, "\n" + kLine + "\n");
    EXPECT_EQ(session.keptAfterExit, "");
  }
}

INSTANTIATE_TEST_SUITE_P(Console, FailureReportRedirected,
                         ::testing::Values(RedirectionCase{"BothRedirected", false, false},
                                           RedirectionCase{"OutputRedirected", true, false},
                                           RedirectionCase{"InputRedirected", false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FailureReport, ModuleFieldIsEightWide) {
  EXPECT_EQ(FormatFailureLine("Out of memory", "FARSTRQ", {0x1234, 0xABCD}),
            "Out of memory in module FARSTRQ  at address 1234:ABCD");
  EXPECT_EQ(FormatFailureLine("Illegal function call", "VARLISK", {0x0E91, 0x0D2A}),
            "Illegal function call in module VARLISK  at address 0E91:0D2A");
}

TEST(FailureReport, LauncherSitesAreToldApart) {
  ConsoleRig rig;
  const uint16_t sites[] = {failure_site::kSettingsOpen, failure_site::kSettingsRead,
                            failure_site::kCommandTooLong, failure_site::kInterpreterNoMemory,
                            failure_site::kInterpreterNotStarted};
  for (size_t i = 0; i < std::size(sites); ++i) {
    for (size_t j = i + 1; j < std::size(sites); ++j) EXPECT_NE(sites[i], sites[j]);
  }
  const FailureLocation where = LauncherLocation(rig.machine, failure_site::kSettingsOpen);
  EXPECT_EQ(where.segment, rig.machine.dosMemory.programPsp() + 0x10);
}

TEST(FailureReport, LibraryRuntimeErrorsEndWithTheRealReport) {
  ConsoleRig rig;
  const auto exitCode = ExitCodeOf([&] {
    rig.machine.runtimeErrors().Raise(7, "Out of memory", "FARSTRQ", {0x0E91, 0x00C7});
  });
  ASSERT_EQ(exitCode, 0);
  EXPECT_EQ(rig.session.standardOutput,
            "\nOut of memory in module FARSTRQ  at address 0E91:00C7\n");
  EXPECT_EQ(rig.RowText(2), Padded("Out of memory in module FARSTRQ  at address 0E91:00C7"));
}

TEST(FailureReport, ConsoleRemovesItselfWhenGone) {
  testing::TestMachine test;
  RuntimeErrors* plain = &test.machine.runtimeErrors();
  {
    Bios bios(test.machine);
    DosExec dosExec(test.machine);
    testing::RecordingSession session(false, false);
    Console console(test.machine, bios, dosExec, session);
    EXPECT_EQ(&test.machine.runtimeErrors(), static_cast<RuntimeErrors*>(&console));
  }
  EXPECT_EQ(&test.machine.runtimeErrors(), plain);
}

TEST(FailureReport, BeforeReportRunsOnceFirst) {
  ConsoleRig rig;
  int runs = 0;
  std::string outputWhenRun = "unset";
  rig.console.SetBeforeReport([&] {
    ++runs;
    outputWhenRun = rig.session.standardOutput;
  });
  EXPECT_EQ(ExitCodeOf([&] { rig.console.Fail("File not found", "VARLISK", kWhere); }), 0);
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(outputWhenRun, "");  // before anything of the report
  EXPECT_EQ(ExitCodeOf([&] { rig.console.Fail("File not found", "VARLISK", kWhere); }), 0);
  EXPECT_EQ(runs, 1);
}

TEST(BreakReport, BeforeReportRunsToo) {
  ConsoleRig rig;
  rig.keys.Type("\x03");
  int runs = 0;
  rig.console.SetBeforeReport([&] { ++runs; });
  EXPECT_EQ(ExitCodeOf([&] { rig.console.ReadLine(""); }), 0);
  EXPECT_EQ(runs, 1);
}

struct MessageCase {
  uint16_t dosError;
  const char* message;
};

// Shown by the test runner: the DOS error code.
std::string CaseName(const MessageCase& c) {
  return "DosError" + std::to_string(c.dosError);
}
void PrintTo(const MessageCase& c, std::ostream* os) {
  *os << CaseName(c) << " \"" << c.message << '"';
}

class DosErrorMessages : public ::testing::TestWithParam<MessageCase> {};

TEST_P(DosErrorMessages, NameTheReason) {
  EXPECT_EQ(MessageForDosError(GetParam().dosError), GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(
    Console, DosErrorMessages,
    ::testing::Values(MessageCase{2, "File not found"}, MessageCase{3, "Path not found"},
                      MessageCase{4, "Too many files"}, MessageCase{5, "Permission denied"},
                      MessageCase{8, "Out of memory"}, MessageCase{12, "Illegal function call"},
                      MessageCase{32, "Permission denied"}, MessageCase{83, "Device I/O error"}),
    [](const auto& info) { return CaseName(info.param); });

TEST(EndProgram, RestoresTheStartModeWhenItWasChanged) {
  ConsoleRig rig;
  rig.console.SetTextMode(false, 0);
  EXPECT_EQ(rig.bios.video.Mode(), 2);
  rig.console.SetColors(15, 1);
  rig.console.ClearScreen();
  rig.console.PrintLine("blue");
  ASSERT_EQ(ExitCodeOf([&] { rig.console.EndProgram(); }), 0);
  EXPECT_EQ(rig.bios.video.Mode(), 3);
  EXPECT_EQ(rig.RowText(1), Padded(""));  // the switch cleared the screen
  EXPECT_EQ(rig.AttributeAt(1, 1), 0x07);
}

TEST(EndProgram, LeavesTheScreenWhenTheModeIsUnchanged) {
  ConsoleRig rig;
  rig.console.SetTextMode(true);  // mode 3 is in force already: nothing happens
  rig.console.PrintLine("kept");
  ASSERT_EQ(ExitCodeOf([&] { rig.console.EndProgram(); }), 0);
  EXPECT_EQ(rig.RowText(1), Padded("kept"));
}

struct TextModeCase {
  const char* name;
  VideoAdapter adapter;
  uint8_t startMode;
  bool colourBurst;
  uint8_t expectedMode;
  bool clears;
};

// Shown by the test runner as the case's name.
void PrintTo(const TextModeCase& c, std::ostream* os) {
  *os << c.name;
}

class SetTextMode : public ::testing::TestWithParam<TextModeCase> {};

TEST_P(SetTextMode, ChoosesTheModeAndKeepsTheColumns) {
  const TextModeCase& c = GetParam();
  ConsoleRig rig(false, BiosSettings{c.adapter});
  rig.bios.video.SetMode(c.startMode);
  rig.console.PrintLine("mark");
  rig.console.SetTextMode(c.colourBurst, 0);
  EXPECT_EQ(rig.bios.video.Mode(), c.expectedMode);
  EXPECT_EQ(rig.CharacterAt(1, 1), c.clears ? ' ' : 'm');
}

INSTANTIATE_TEST_SUITE_P(
    Console, SetTextMode,
    ::testing::Values(TextModeCase{"BurstOff80", VideoAdapter::kColour, 3, false, 2, true},
                      TextModeCase{"BurstOn80Unchanged", VideoAdapter::kColour, 3, true, 3, false},
                      TextModeCase{"BurstOff40", VideoAdapter::kColour, 1, false, 0, true},
                      TextModeCase{"BurstOn40", VideoAdapter::kColour, 0, true, 1, true},
                      TextModeCase{"MonochromeAlways7", VideoAdapter::kMonochrome, 7, false, 7,
                                   false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace varlisk
