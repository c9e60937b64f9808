// The launcher end to end, in-process on a headless machine: the main screen cell by cell, the
// menu's dispatch, both dialogues with a recording command interpreter, the port set-up's
// register writes, and every way out.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>

#include "launcher/launcher.h"
#include "platform/host/cp437/display_glyphs.h"
#include "tests/support/launcher/launcher_rig.h"
#include "tests/support/process/unprivileged_scope.h"

namespace varlisk {
namespace {

using testing::LauncherRig;
using testing::LauncherRigOptions;
using testing::PortWrite;
using testing::ShownFrame;

std::string Settings(const std::string& port, const std::string& rate, const std::string& down,
                     const std::string& up, const std::string& colour) {
  return port + "\r\n" + rate + "\r\n" + down + "\r\n" + up + "\r\n" + colour + "\r\n";
}

int Length(const std::string& text) {
  return static_cast<int>(text.size());
}

// Code page 437 bytes of a text written as the glyphs the PC shows.
std::string Cp437(std::u32string_view glyphs) {
  std::string bytes;
  for (char32_t glyph : glyphs) bytes += static_cast<char>(host::Cp437FromGlyph(glyph));
  return bytes;
}

// The main screen's own texts, written out here so that a changed text fails the tests.
const std::string kSeparator =
    Cp437(U" ═════════════════════════════════════════════════════════════════════════════");
const std::string kStatus =
    "          Initializing Comport 1 At 57600 Baud For Jmodem Send Or Receive";
const std::string kPaths = "          Download Path Is: C:\\DOWN\\  And Upload Path Is: C:\\UP\\";
const std::string kMenuSend = "               1}  Send A File With Jmodem Protocol";
const std::string kMenuExit = "               3}  Exit and Return To Communications Program";
const std::string kMenuPrompt =
    "               Press Selection (1, 2, 3) to Begin Jmodem Transfer ";

std::string Padded(std::string text) {
  text.resize(80, ' ');
  return text;
}

// Each answer is typed after the program has waited for it, so every prompt is shown.
void Answer(LauncherRig& rig, const std::vector<std::string>& answers) {
  int64_t at = 0;
  for (const std::string& answer : answers) rig.keys.Type(answer, at += 100'000);
}

constexpr uint8_t kBrightRedOnBlue = 0x1C;
constexpr uint8_t kBrightWhiteOnBlue = 0x1F;
constexpr uint8_t kWhiteOnBlack = 0x07;
constexpr uint8_t kControlC = 0x03;

struct SchemeCase {
  const char* name;
  std::string colorFlag;
  uint8_t scheme;  // banner rows and the cleared screen
};

// Shown by the test runner as the case's name.
void PrintTo(const SchemeCase& c, std::ostream* os) {
  *os << c.name;
}

class MainScreen : public ::testing::TestWithParam<SchemeCase> {};

TEST_P(MainScreen, RowByRowAndCellByCell) {
  const SchemeCase& c = GetParam();
  LauncherRig rig({Settings("1", "57600", "C:\\DOWN\\", "C:\\UP\\", c.colorFlag)});
  Answer(rig, {"3"});
  EXPECT_EQ(rig.Run(), 0);
  const ShownFrame& menu = rig.FrameWithCursorAt(21, 1);

  ASSERT_EQ(kStatus.size(), 73u);
  // The screen as a user sees it, glyph for glyph.
  const std::vector<std::string> expected = {
      Cp437(U"     Version 1.0       ║  ║ ╔══╗ ╔══╗ ║    ═╦═ ╔═══ ║ ╔╝         Jmodem"),
      Cp437(U"  Varlisk Project      ╚╗╔╝ ╠══║ ╠═╦╝ ║     ║  ╚══╗ ╠═╝        For Windows"),
      Cp437(U"  Varlisk Support BBS   ╚╝  ║  ║ ║ ╚╗ ╚═══ ═╩═ ═══╝ ║ ╚╗      Comm Programs"),
      kSeparator,
      kStatus,
      kSeparator,
      kPaths,
      kSeparator,
      "",
      kMenuSend,
      "               2)  Receive A File With Jmodem Protocol",
      kMenuExit,
      "",
      "",
      kMenuPrompt,
      "",
      "",
      "",
      "     Varlisk - a free full-screen launcher for the Jmodem transfer protocol",
      "     Questions and suggestions are welcome on the Varlisk Support BBS.",
  };
  for (int row = 1; row <= 24; ++row) {
    const std::string want = row <= 20 ? expected[row - 1] : "";
    EXPECT_EQ(menu.RowText(row), Padded(want)) << "row " << row;
  }

  // Cells take the colours they were written with; the rest keep the cleared screen's.
  struct Span {
    int row, first, last;
    uint8_t attribute;
  };
  const Span spans[] = {
      {1, 1, 71, c.scheme},
      {1, 72, 80, c.scheme},
      {4, 1, 78, c.scheme},
      {5, 1, 73, kBrightRedOnBlue},
      {5, 74, 80, c.scheme},
      {6, 1, 78, kBrightWhiteOnBlue},
      {6, 79, 80, c.scheme},
      {7, 1, Length(kPaths), kBrightRedOnBlue},
      {8, 1, 78, kBrightWhiteOnBlue},
      {9, 1, 80, c.scheme},
      {10, 1, Length(kMenuSend), kBrightWhiteOnBlue},
      {10, Length(kMenuSend) + 1, 80, c.scheme},
      {12, 1, Length(kMenuExit), kBrightWhiteOnBlue},
      {15, 1, Length(kMenuPrompt), kBrightWhiteOnBlue},
      {19, 1, 5, c.scheme},
      {19, 6, 75, kBrightWhiteOnBlue},
      {20, 1, 70, kBrightWhiteOnBlue},
      {24, 1, 80, c.scheme},
  };
  for (const Span& span : spans) {
    for (int column = span.first; column <= span.last; ++column) {
      ASSERT_EQ(menu.AttributeAt(span.row, column), span.attribute)
          << "row " << span.row << " column " << column;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Launcher, MainScreen,
                         ::testing::Values(SchemeCase{"True", "TRUE", kBrightWhiteOnBlue},
                                           SchemeCase{"False", "FALSE", kWhiteOnBlack},
                                           SchemeCase{"NoScheme", "true", kWhiteOnBlack}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MainScreenLayout, LongPathWrapsAndTheMenuStaysAtRow10) {
  const std::string down(60, 'D');
  LauncherRig rig({Settings("1", "57600", down, "U", "TRUE")});
  Answer(rig, {"3"});
  EXPECT_EQ(rig.Run(), 0);
  const ShownFrame& menu = rig.FrameWithCursorAt(21, 1);
  const std::string paths = "          Download Path Is: " + down + "  And Upload Path Is: U";
  EXPECT_EQ(menu.RowText(7), paths.substr(0, 80));
  EXPECT_EQ(menu.RowText(8), Padded(paths.substr(80)));
  EXPECT_EQ(menu.RowText(9), Padded(kSeparator));
  EXPECT_EQ(menu.RowText(10), Padded(kMenuSend));
}

struct DispatchCase {
  const char* name;
  std::string key;
  const char* shown;  // what the chosen branch shows first
  int row;
};

// Shown by the test runner as the case's name.
void PrintTo(const DispatchCase& c, std::ostream* os) {
  *os << c.name;
}

class MenuDispatch : public ::testing::TestWithParam<DispatchCase> {};

TEST_P(MenuDispatch, KeyChoosesTheBranch) {
  const DispatchCase& c = GetParam();
  LauncherRig rig({Settings("1", "57600", "D\\", "U\\", "TRUE")});
  Answer(rig, {c.key, "NAME\r", "2\r"});
  EXPECT_EQ(rig.Run(), 0);
  const ShownFrame* branch = rig.FrameShowing(c.row, c.shown);
  ASSERT_NE(branch, nullptr) << c.shown;
  // The menu key is never echoed: where the cursor stood at the menu, the branch's first
  // prompt still shows nothing (the batch window clears the screen, so it shows row 21 blank
  // either way).
  EXPECT_EQ(branch->RowText(21), Padded(""));
  EXPECT_EQ(branch->RowText(15), c.row == 16 ? Padded(kMenuPrompt) : Padded(""));
}

INSTANTIATE_TEST_SUITE_P(
    Launcher, MenuDispatch,
    ::testing::Values(DispatchCase{"One", "1", "Enter The Name Of The File To Send: ", 16},
                      DispatchCase{"Two", "2", "                         Jmodem Batch Entry Window",
                                   1},
                      DispatchCase{"Letter", "x", "Enter The Name Of The File To Send: ", 16},
                      DispatchCase{"Enter", "\r", "Enter The Name Of The File To Send: ", 16},
                      DispatchCase{"FunctionKey", std::string("\0\x3B", 2),
                                   "Enter The Name Of The File To Send: ", 16}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MenuExit, ClearsToBlueClosesThePortAndRunsNothing) {
  LauncherRig rig({Settings("1", "57600", "D\\", "U\\", "FALSE")});
  Answer(rig, {"3"});
  EXPECT_EQ(rig.Run(), 0);
  EXPECT_TRUE(rig.InterpreterRuns().empty());
  EXPECT_EQ(rig.program->uart.state().program.openFlag, 0);
  // ExitLauncher's clear is in 15 on 1; mode 3 was never left, so the blue screen stays.
  EXPECT_EQ(rig.AttributeAt(1, 1), kBrightWhiteOnBlue);
  EXPECT_EQ(rig.AttributeAt(24, 80), kBrightWhiteOnBlue);
  EXPECT_EQ(rig.RowText(5), Padded(""));
}

struct SendCase {
  const char* name;
  std::string uploadPath;
  std::string typed;
  int row, column;  // where "Jmodem Command Line Is: " starts
};

// Shown by the test runner as the case's name.
void PrintTo(const SendCase& c, std::ostream* os) {
  *os << c.name;
}

class SendDialogue : public ::testing::TestWithParam<SendCase> {};

TEST_P(SendDialogue, ShowsRunsWaitsAndEnds) {
  const SendCase& c = GetParam();
  LauncherRig rig({Settings("1", "57600", "D\\", c.uploadPath, "TRUE")});
  Answer(rig, {"1", c.typed + "\r"});
  EXPECT_EQ(rig.Run(), 0);
  const std::string line = "JMODEM S1 " + c.uploadPath + c.typed;
  EXPECT_EQ(rig.InterpreterRuns(), std::vector<std::string>{"comspec[/C][" + line + "]"});
  // The prompt at row 16, column 16 in bright red on blue.
  const ShownFrame& prompt = rig.FrameWithCursorAt(16, 16 + 36);
  EXPECT_EQ(prompt.RowText(16).substr(15, 36), "Enter The Name Of The File To Send: ");
  EXPECT_EQ(prompt.AttributeAt(16, 16), kBrightRedOnBlue);
  // The one-second wait after the run shows the command line where the placement rule put it.
  const ShownFrame* shown = rig.FrameShowing(c.row, "Jmodem Command Line Is: ");
  ASSERT_NE(shown, nullptr);
  const std::string text = "Jmodem Command Line Is: " + line;
  EXPECT_EQ(shown->RowText(c.row).substr(c.column - 1, text.size()), text.substr(0, 81 - c.column));
  EXPECT_EQ(shown->AttributeAt(c.row, c.column), kBrightWhiteOnBlue);
  // Then the port is closed and the program ends with the start mode back.
  EXPECT_EQ(rig.program->uart.state().program.openFlag, 0);
  EXPECT_EQ(rig.program->bios.video.Mode(), 3);
}

INSTANTIATE_TEST_SUITE_P(Launcher, SendDialogue,
                         ::testing::Values(
                             // 10 + 31 = 41 characters: 24 + 41 = 65 fit behind column 16.
                             SendCase{"FitsOnRow22", "", std::string(31, 'F'), 22, 16},
                             SendCase{"MovesToRow23", "", std::string(32, 'F'), 23, 1},
                             SendCase{"PathWithSeparator", "C:\\UP\\", "A.ZIP", 22, 16},
                             SendCase{"PathGluedToName", "C:\\UP", "A.ZIP", 22, 16},
                             SendCase{"EmptyName", "C:\\UP\\", "", 22, 16}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SendDialogueLimits, A125CharacterLineEndsWithTheFailureReportAndRunsNothing) {
  const std::string upload(100, 'U');
  LauncherRig rig({Settings("1", "57600", "D\\", upload, "TRUE")});
  // 10 + 100 + 15 = 125 characters.
  Answer(rig, {"1", std::string(15, 'N') + "\r"});
  EXPECT_EQ(rig.Run(), 0);
  EXPECT_TRUE(rig.InterpreterRuns().empty());
  EXPECT_NE(rig.session.standardOutput.find("Illegal function call in module VARLISK  at address "),
            std::string::npos)
      << rig.session.standardOutput;
  EXPECT_EQ(rig.program->uart.state().program.openFlag, 0);
}

TEST(SendDialogueLimits, A124CharacterLineRuns) {
  const std::string upload(100, 'U');
  LauncherRig rig({Settings("1", "57600", "D\\", upload, "TRUE")});
  Answer(rig, {"1", std::string(14, 'N') + "\r"});
  EXPECT_EQ(rig.Run(), 0);
  ASSERT_EQ(rig.InterpreterRuns().size(), 1u);
  EXPECT_EQ(rig.session.standardOutput, "");
}

struct BatchCase {
  const char* name;
  std::vector<std::string> answers;  // after the menu key "2"
  std::vector<std::string> names;    // the lines expected in the batch file
};

// Shown by the test runner as the case's name.
void PrintTo(const BatchCase& c, std::ostream* os) {
  *os << c.name;
}

class BatchReceive : public ::testing::TestWithParam<BatchCase> {};

TEST_P(BatchReceive, WritesOneLinePerNameAndRunsTheBatchFile) {
  const BatchCase& c = GetParam();
  // No mode switch on the way out, so ExitLauncher's clear stays on the screen.
  LauncherRig rig({Settings("2", "9600", "C:\\IN\\", "U\\", "FALSE")});
  std::vector<std::string> answers{"2"};
  answers.insert(answers.end(), c.answers.begin(), c.answers.end());
  Answer(rig, answers);
  EXPECT_EQ(rig.Run(), 0);
  std::string expected;
  for (const std::string& name : c.names) expected += "JMODEM R2 C:\\IN\\" + name + "\r\n";
  EXPECT_EQ(rig.BatchFile(), expected);
  EXPECT_EQ(rig.InterpreterRuns(), std::vector<std::string>{"comspec[/C][VARGET.BAT]"});
  EXPECT_EQ(rig.program->uart.state().program.openFlag, 0);
  // ExitLauncher clears in 15 on 0.
  EXPECT_EQ(rig.AttributeAt(1, 1), 0x0F);
}

INSTANTIATE_TEST_SUITE_P(
    Launcher, BatchReceive,
    ::testing::Values(
        BatchCase{"OneName", {"A.ZIP\r", "2\r"}, {"A.ZIP"}},
        BatchCase{
            "ThreeNamesOnlyTwoStops", {"A\r", "N\r", "B\r", "\r", "C\r", "2\r"}, {"A", "B", "C"}},
        BatchCase{"SixNamesNoSeventhQuestion",
                  {"A\r", "1\r", "B\r", "y\r", "C\r", "n\r", "D\r", "1\r", "E\r", "1\r", "F\r"},
                  {"A", "B", "C", "D", "E", "F"}},
        BatchCase{"EmptyName", {"\r", "2\r"}, {""}},
        BatchCase{"TwoWithBlankStop", {"A\r", " 2\r", "B\r", "2\r"}, {"A", "B"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BatchReceiveFile, ASecondRunEmptiesTheFileWithItsFirstName) {
  LauncherRig first({Settings("1", "57600", "", "", "TRUE")});
  Answer(first, {"2", "OLD1\r", "1\r", "OLD2\r", "2\r"});
  EXPECT_EQ(first.Run(), 0);
  testing::WriteFile(first.folder / "VARLISK.DAT", Settings("1", "57600", "", "", "TRUE"));
  // A second program in the same folder.
  LauncherWiring wiring;
  host::FakeClock clock;
  host::FakeWaiter waiter{clock};
  testing::ScriptedKeys keys;
  keys.Type("2", 100'000);
  keys.Type("NEW\r", 200'000);
  keys.Type("2\r", 300'000);
  testing::RecordingSession session{false, false};
  wiring.clock = &clock;
  wiring.waiter = &waiter;
  wiring.keys = &keys;
  wiring.session = &session;
  wiring.files.currentDirectory = first.folder.path().string();
  wiring.serialPorts = [](Machine& machine) {
    return std::make_unique<SerialPorts>(
        machine, std::array<std::string, 4>{"none", "none", "none", "none"});
  };
  LauncherProgram second(wiring);
  EXPECT_EQ(second.Run(), 0);
  EXPECT_EQ(first.BatchFile(), "JMODEM R1 NEW\r\n");
}

TEST(BatchReceiveFile, LongReceiveLinesAreWrittenWithoutComplaint) {
  const std::string down(130, 'P');
  LauncherRig rig({Settings("1", "57600", down, "", "TRUE")});
  Answer(rig, {"2", "X\r", "2\r"});
  EXPECT_EQ(rig.Run(), 0);
  EXPECT_EQ(rig.BatchFile(), "JMODEM R1 " + down + "X\r\n");
  EXPECT_EQ(rig.InterpreterRuns().size(), 1u);
}

TEST(BatchReceiveColours, OnlyTheFourthQuestionIsBrightRed) {
  LauncherRig rig({Settings("1", "57600", "", "", "TRUE")});
  Answer(rig, {"2", "A\r", "1\r", "B\r", "1\r", "C\r", "1\r", "D\r", "1\r", "E\r", "1\r", "F\r"});
  EXPECT_EQ(rig.Run(), 0);
  // Without wrapped lines entry k's prompt stands on row 3k - 1 and its question on 3k + 1.
  for (int entry = 1; entry <= 6; ++entry) {
    SCOPED_TRACE(entry);
    const int promptRow = 3 * entry - 1;
    const ShownFrame* prompt = rig.FrameShowing(promptRow, "Enter The Name Of The ");
    ASSERT_NE(prompt, nullptr);
    EXPECT_EQ(prompt->AttributeAt(promptRow, 1), kBrightRedOnBlue);
    EXPECT_EQ(prompt->AttributeAt(3 * entry, 1), entry == 1 ? kBrightWhiteOnBlue : 0x1F);
    if (entry == 6) continue;
    const ShownFrame* question = rig.FrameShowing(3 * entry + 1, "Add Another File? (1=Y/2=N) ");
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(question->AttributeAt(3 * entry + 1, 1),
              entry == 4 ? kBrightRedOnBlue : kBrightWhiteOnBlue);
    EXPECT_EQ(question->AttributeAt(3 * entry, 1), kBrightWhiteOnBlue);
  }
  EXPECT_EQ(rig.FrameShowing(22, "Add Another"), nullptr);
}

// Keys typed up to where the dialogue stops short, and the batch file left behind.
struct StopCase {
  const char* name;
  std::vector<std::string> answers;
  std::optional<std::string> batchFile;
};

// Shown by the test runner as the case's name.
void PrintTo(const StopCase& c, std::ostream* os) {
  *os << c.name;
}

class BreakAtAPrompt : public ::testing::TestWithParam<StopCase> {};

TEST_P(BreakAtAPrompt, ReleasesThePortKeepsTheBatchFileAndRunsNothing) {
  const StopCase& c = GetParam();
  LauncherRig rig({Settings("1", "57600", "", "", "TRUE")});
  Answer(rig, c.answers);
  EXPECT_EQ(rig.Run(), 0);
  EXPECT_TRUE(rig.InterpreterRuns().empty());
  EXPECT_EQ(rig.BatchFile(), c.batchFile);
  EXPECT_EQ(rig.program->uart.state().program.openFlag, 0);
  // The handler is off the vector again.
  EXPECT_NE(rig.program->machine.DosGetVector(0x0C), rig.program->uart.handlerAddress());
  EXPECT_NE(rig.session.standardOutput.find("*Break*"), std::string::npos);
}

const std::string kBreak(1, static_cast<char>(kControlC));

INSTANTIATE_TEST_SUITE_P(
    Launcher, BreakAtAPrompt,
    ::testing::Values(StopCase{"SendPrompt", {"1", "HALF" + kBreak}, std::nullopt},
                      StopCase{"FirstName", {"2", kBreak}, std::nullopt},
                      StopCase{"FirstQuestion", {"2", "A\r", kBreak}, "JMODEM R1 A\r\n"},
                      StopCase{"ThirdName",
                               {"2", "A\r", "1\r", "B\r", "1\r", "C" + kBreak},
                               "JMODEM R1 A\r\nJMODEM R1 B\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// The UART registers the set-up writes, in order, after the presence test: MCR, IER, then the
// divisor latch and the line control.
struct PortCase {
  const char* name;
  std::string comPort, baudRate;
  uint16_t base, untouched;
  uint16_t divisor;
};

// Shown by the test runner as the case's name.
void PrintTo(const PortCase& c, std::ostream* os) {
  *os << c.name;
}

class PortSetUp : public ::testing::TestWithParam<PortCase> {};

TEST_P(PortSetUp, OpensOnePortWithTheConfiguredRateAnd8N1) {
  const PortCase& c = GetParam();
  LauncherRig rig({Settings(c.comPort, c.baudRate, "", "", "TRUE")});
  Answer(rig, {"3"});
  EXPECT_EQ(rig.Run(), 0);
  EXPECT_TRUE(rig.WritesTo(c.untouched).empty());
  const std::vector<PortWrite> writes = rig.WritesTo(c.base);
  // Divisor: the two latch bytes written while LCR bit 7 is set, exactly once.
  std::vector<uint16_t> divisors;
  bool latch = false;
  uint8_t low = 0;
  uint8_t lastLcr = 0;
  for (const PortWrite& w : writes) {
    if (w.port == c.base + 3) {
      latch = (w.value & 0x80) != 0;
      lastLcr = w.value;
    } else if (latch && w.port == c.base) {
      low = w.value;
    } else if (latch && w.port == c.base + 1) {
      divisors.push_back(static_cast<uint16_t>(low | (w.value << 8)));
    }
  }
  EXPECT_EQ(divisors, std::vector<uint16_t>{c.divisor});
  EXPECT_EQ(lastLcr & 0x7F, 0x03);
  // Both rings hold 128 bytes, each in a DOS block of 128 / 16 + 1 paragraphs.
  const UartHandlerFields& rings = rig.program->uart.state().handler;
  EXPECT_EQ(rings.receive.size, 128);
  EXPECT_EQ(rings.transmit.size, 128);
  EXPECT_EQ(rig.program->machine.dosMemory.BlockParagraphs(rings.receive.buffer), 9);
  EXPECT_EQ(rig.program->machine.dosMemory.BlockParagraphs(rings.transmit.buffer), 9);
  ASSERT_FALSE(writes.empty());
  // The presence test comes first: IER written 0.
  EXPECT_EQ(writes.front().port, c.base + 1);
  EXPECT_EQ(writes.front().value, 0);
  // Only the port's own 8259 bit was touched.
  const uint8_t bit = c.base == 0x3F8 ? 0x10 : 0x08;
  for (const PortWrite& w : rig.MaskWrites())
    EXPECT_EQ(w.value & ~bit, 0xB8 & ~bit) << int(w.value);
}

INSTANTIATE_TEST_SUITE_P(
    Launcher, PortSetUp,
    ::testing::Values(PortCase{"Port2At2400", "2", "2400", 0x2F8, 0x3F8, 48},
                      PortCase{"Port1At57600", "1", "57600", 0x3F8, 0x2F8, 2},
                      PortCase{"Port3MeansPort1", "3", "38400", 0x3F8, 0x2F8, 3},
                      PortCase{"EmptyMeansPort1", "", "9600", 0x3F8, 0x2F8, 12},
                      PortCase{"At1200", "1", "1200", 0x3F8, 0x2F8, 96},
                      PortCase{"UnknownRateIs57600", "1", "19200", 0x3F8, 0x2F8, 2},
                      PortCase{"EmptyRateIs57600", "1", "", 0x3F8, 0x2F8, 2},
                      PortCase{"BlankAfterRateIs57600", "1", "9600 ", 0x3F8, 0x2F8, 2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PortSetUpFailure, NoSecondUartChangesNothingForTheUser) {
  LauncherRigOptions options{Settings("2", "2400", "", "", "TRUE")};
  options.secondPortPresent = false;
  LauncherRig rig(options);
  Answer(rig, {"3"});
  EXPECT_EQ(rig.Run(), 0);
  EXPECT_EQ(rig.program->launcher.status(), kUartNoSuchPort);
  const ShownFrame& menu = rig.FrameWithCursorAt(21, 1);
  EXPECT_EQ(menu.RowText(5).substr(0, 72),
            "          Initializing Comport 2 At 2400 Baud For Jmodem Send Or Receive");
  EXPECT_EQ(rig.session.standardOutput, "");
  EXPECT_TRUE(rig.WritesTo(0x3F8).empty());
}

// The failed open leaves its status behind; the batch dialogue's SetHandleCount(15) clears it,
// or no open of the batch file would act at all.
TEST(PortSetUpFailure, TheBatchFileIsStillWrittenAndRun) {
  LauncherRigOptions options{Settings("2", "2400", "D\\", "", "TRUE")};
  options.secondPortPresent = false;
  LauncherRig rig(options);
  Answer(rig, {"2", "A\r", "1\r", "B\r", "2\r"});
  EXPECT_EQ(rig.Run(), 0);
  EXPECT_EQ(rig.BatchFile(), "JMODEM R2 D\\A\r\nJMODEM R2 D\\B\r\n");
  EXPECT_EQ(rig.InterpreterRuns(), std::vector<std::string>{"comspec[/C][VARGET.BAT]"});
  EXPECT_EQ(rig.program->launcher.status(), 0);
  EXPECT_EQ(rig.session.standardOutput, "");
}

TEST(MissingSettings, OnlyTheReportAndThePortIsNeverTouched) {
  LauncherRig rig(LauncherRigOptions{});
  EXPECT_EQ(rig.Run(), 0);
  EXPECT_EQ(rig.session.standardOutput.rfind("\nFile not found in module VARLISK  at address ", 0),
            0u);
  EXPECT_TRUE(rig.writes.empty());
  EXPECT_EQ(rig.com1->opens(), 0);
}

}  // namespace
}  // namespace varlisk

namespace varlisk {
namespace {

// What the program had done when it closed the port: the last write that masks COM1's IRQ
// again is the close's.
struct AtClose {
  int64_t micros = -1;
  uint8_t row1Attribute = 0;
  std::string row1;
  std::string row22;
  uint8_t mode = 0;
  size_t reportBytes = 0;
  size_t interpreterRuns = 0;
};

struct WayOutCase {
  const char* name;
  std::string colour;
  std::vector<std::string> answers;
  // Checks of the moment of the close, then of the end.
  std::function<void(const AtClose&, LauncherRig&)> check;
};

// Shown by the test runner as the case's name.
void PrintTo(const WayOutCase& c, std::ostream* os) {
  *os << c.name;
}

class WayOut : public ::testing::TestWithParam<WayOutCase> {};

TEST_P(WayOut, StepsComeInTheirOrder) {
  const WayOutCase& c = GetParam();
  LauncherRig rig({Settings(
      "1", "57600", "", std::string(c.name) == "Failure" ? std::string(110, 'U') : "", c.colour)});
  Answer(rig, c.answers);
  AtClose atClose;
  bool masked = true;
  rig.onMaskWrite = [&](uint8_t mask) {
    const bool nowMasked = (mask & 0x10) != 0;
    if (nowMasked && !masked) {
      atClose.micros = rig.clock.NowMicros();
      atClose.row1Attribute = rig.AttributeAt(1, 1);
      atClose.row1 = rig.RowText(1);
      atClose.row22 = rig.RowText(22);
      atClose.mode = rig.program->bios.video.Mode();
      atClose.reportBytes = rig.session.standardOutput.size();
      atClose.interpreterRuns = rig.InterpreterRuns().size();
    }
    masked = nowMasked;
  };
  EXPECT_EQ(rig.Run(), 0);
  ASSERT_GE(atClose.micros, 0) << "the port was never closed";
  c.check(atClose, rig);
}

INSTANTIATE_TEST_SUITE_P(
    Launcher, WayOut,
    ::testing::Values(
        // Clear to blue, close the files and the port, end; the start mode comes back last.
        WayOutCase{"Exit",
                   "TRUE",
                   {"3"},
                   [](const AtClose& at, LauncherRig& rig) {
                     // The banner is gone (cleared to blue) before the port closes.
                     EXPECT_EQ(at.row1, Padded(""));
                     EXPECT_EQ(at.row1Attribute, 0x1F);
                     EXPECT_EQ(at.mode, 2);
                     EXPECT_EQ(rig.program->bios.video.Mode(), 3);
                   }},
        // Run, wait a second, close the port, then clear and end.
        WayOutCase{"Send",
                   "TRUE",
                   {"1", "A\r"},
                   [](const AtClose& at, LauncherRig& rig) {
                     EXPECT_EQ(at.interpreterRuns, 1u);
                     // 18 timer ticks from the name's Enter at 0.2 s: at least 17 whole ones.
                     EXPECT_GE(at.micros, 200'000 + 17 * 54'925);
                     EXPECT_NE(at.row22.find("Jmodem Command Line Is: JMODEM S1 A"),
                               std::string::npos);
                     EXPECT_EQ(at.mode, 2);
                     EXPECT_EQ(rig.RowText(22), Padded(""));
                   }},
        // The batch file runs, the screen is cleared in 15 on 0, then files and port close.
        WayOutCase{"Batch",
                   "FALSE",
                   {"2", "A\r", "2\r"},
                   [](const AtClose& at, LauncherRig&) {
                     EXPECT_EQ(at.interpreterRuns, 1u);
                     EXPECT_EQ(at.row1Attribute, 0x0F);
                   }},
        // The port is released before the failure report is written.
        WayOutCase{"Failure",
                   "TRUE",
                   {"1", std::string(20, 'N') + "\r"},
                   [](const AtClose& at, LauncherRig& rig) {
                     EXPECT_EQ(at.interpreterRuns, 0u);
                     EXPECT_EQ(at.reportBytes, 0u);
                     EXPECT_NE(rig.session.standardOutput.find("Illegal function call"),
                               std::string::npos);
                   }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace varlisk

namespace varlisk {
namespace {

// A batch file that cannot be created or written is never run: whatever it holds then is not
// what was just typed (an earlier run's lines, or part of a line). The report names the error,
// the port is released first, and the lines written before stay.
struct UnwritableCase {
  const char* name;
  std::function<void(LauncherRig&)> prepare;
  // Run when the port has been opened: the settings are read, the batch file is next.
  std::function<void(LauncherRig&)> atPortOpen;
  std::vector<std::string> answers;  // after the menu key "2"
  const char* message;
  std::optional<std::string> batchFile;  // what stays on disk; nothing: not checked
};

// Shown by the test runner as the case's name.
void PrintTo(const UnwritableCase& c, std::ostream* os) {
  *os << c.name;
}

class UnwritableBatchFile : public ::testing::TestWithParam<UnwritableCase> {};

const std::string kOldLines = "JMODEM R1 DOWN\\OLD1\r\nJMODEM R1 DOWN\\OLD2\r\n";

void LeaveOldBatchFile(LauncherRig& rig, std::filesystem::perms perms) {
  testing::WriteFile(rig.folder / "VARGET.BAT", kOldLines);
  std::filesystem::permissions(rig.folder / "VARGET.BAT", perms);
}

TEST_P(UnwritableBatchFile, RunsNothingAndEndsWithTheReportForTheError) {
  const UnwritableCase& c = GetParam();
  LauncherRig rig({Settings("1", "57600", "DOWN\\", "", "TRUE")});
  c.prepare(rig);
  std::vector<std::string> answers{"2"};
  answers.insert(answers.end(), c.answers.begin(), c.answers.end());
  Answer(rig, answers);
  bool wasOpen = false;
  // COM1's interrupt unmasked: the port is open.
  rig.onMaskWrite = [&](uint8_t mask) {
    if (!wasOpen && (mask & 0x10) == 0 && c.atPortOpen) c.atPortOpen(rig);
    wasOpen = wasOpen || (mask & 0x10) == 0;
  };
  {
    // As a user: the superuser would write through the permissions.
    testing::UnprivilegedScope asAUser(rig.folder.path());
    EXPECT_EQ(rig.Run(), 0);
  }
  // Writable again, so that the folder can be removed.
  std::filesystem::permissions(rig.folder.path(), std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add);
  EXPECT_TRUE(rig.InterpreterRuns().empty());
  const std::string& out = rig.session.standardOutput;
  EXPECT_EQ(out.rfind("\n" + std::string(c.message) + " in module VARLISK  at address ", 0), 0u)
      << out;
  EXPECT_TRUE(wasOpen);
  EXPECT_EQ(rig.program->uart.state().program.openFlag, 0);
  EXPECT_NE(rig.program->machine.DosGetVector(0x0C), rig.program->uart.handlerAddress());
  if (c.batchFile) {
    EXPECT_EQ(rig.BatchFile(), c.batchFile);
  }
  // The dialogue stopped at the failing name: nothing after it was asked.
  EXPECT_EQ(rig.FrameShowing(1, "Varlisk Exicuting"), nullptr);
  EXPECT_GT(rig.keys.left(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Launcher, UnwritableBatchFile,
    ::testing::Values(
        UnwritableCase{
            "DirectoryOfThatName",
            [](LauncherRig& rig) { std::filesystem::create_directory(rig.folder / "VARGET.BAT"); },
            nullptr,
            {"NEW\r", "1\r", "B\r", "2\r"},
            "Permission denied",
            std::nullopt},
        UnwritableCase{"ReadOnlyFileOfAnEarlierRun",
                       [](LauncherRig& rig) {
                         LeaveOldBatchFile(rig, std::filesystem::perms::owner_read |
                                                    std::filesystem::perms::group_read);
                       },
                       nullptr,
                       {"NEW\r", "2\r"},
                       "Permission denied",
                       kOldLines},
        UnwritableCase{"ReadOnlyFolder",
                       [](LauncherRig& rig) {
                         std::filesystem::permissions(rig.folder.path(),
                                                      std::filesystem::perms::owner_read |
                                                          std::filesystem::perms::owner_exec);
                       },
                       nullptr,
                       {"NEW\r", "2\r"},
                       "Permission denied",
                       std::nullopt},
        // The create of the first name meets a write-protected disk (after the settings were
        // read: the port's open is the last step before the menu).
        UnwritableCase{
            "WriteProtectedAtTheCreate",
            [](LauncherRig& rig) { LeaveOldBatchFile(rig, std::filesystem::perms::owner_all); },
            [](LauncherRig& rig) {
              rig.disk.Fail(testing::FaultyDisk::Call::kOpen, host::FileFault::kReadOnlyDisk);
            },
            {"NEW\r", "2\r"},
            "Permission denied",
            kOldLines},
        // The close after the first line (the create's own close comes before it) finds that
        // the host could not keep what it was given.
        UnwritableCase{"WriteFaultAtTheFirstClose",
                       [](LauncherRig&) {},
                       [](LauncherRig& rig) {
                         rig.disk.Fail(testing::FaultyDisk::Call::kClose,
                                       host::FileFault::kDeviceError, 1, 1);
                       },
                       {"NEW\r", "2\r"},
                       "Device I/O error",
                       "JMODEM R1 DOWN\\NEW\r\n"},
        UnwritableCase{"WriteFaultAtTheSecondClose",
                       [](LauncherRig&) {},
                       [](LauncherRig& rig) {
                         rig.disk.Fail(testing::FaultyDisk::Call::kClose,
                                       host::FileFault::kDeviceError, 1, 2);
                       },
                       {"A\r", "1\r", "B\r", "1\r", "C\r", "2\r"},
                       "Device I/O error",
                       "JMODEM R1 DOWN\\A\r\nJMODEM R1 DOWN\\B\r\n"},
        UnwritableCase{"FullDiskAtTheFirstLine",
                       [](LauncherRig& rig) { rig.disk.SetRoom(0); },
                       nullptr,
                       {"NEW\r", "2\r"},
                       "Disk full",
                       ""},
        // The first line fits and stays; the second is cut short and the third never asked.
        UnwritableCase{"FullDiskAtTheSecondLine",
                       [](LauncherRig& rig) {
                         rig.disk.SetRoom(
                             static_cast<int64_t>(std::string("JMODEM R1 DOWN\\A\r\n").size()) + 4);
                       },
                       nullptr,
                       {"A\r", "1\r", "B\r", "1\r", "C\r", "2\r"},
                       "Disk full",
                       "JMODEM R1 DOWN\\A\r\nJMOD"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(UnwritableBatchFileReport, TheOpenTheWriteAndTheCloseReportFromPlacesOfTheirOwn) {
  std::vector<std::string> reports;
  for (const int failing : {0, 1, 2}) {
    LauncherRig rig({Settings("1", "57600", "", "", "TRUE")});
    if (failing == 0) std::filesystem::create_directory(rig.folder / "VARGET.BAT");
    if (failing == 1) rig.disk.SetRoom(0);
    Answer(rig, {"2", "A\r", "2\r"});
    if (failing == 2) {
      // Past the settings file's close and the create's own.
      rig.disk.Fail(testing::FaultyDisk::Call::kClose, host::FileFault::kDeviceError, 1, 2);
    }
    EXPECT_EQ(rig.Run(), 0);
    const std::string& out = rig.session.standardOutput;
    ASSERT_NE(out.find(" at address "), std::string::npos) << failing;
    reports.push_back(out.substr(out.find(" at address ")));
  }
  EXPECT_NE(reports[0], reports[1]);
  EXPECT_NE(reports[0], reports[2]);
  EXPECT_NE(reports[1], reports[2]);
}

// A redirected input that ends before an answer: no key or name is made up for it. The report
// comes after the port is released; nothing is run; the batch file keeps the lines written.
class InputPastEnd : public ::testing::TestWithParam<StopCase> {};

TEST_P(InputPastEnd, EndsWithTheReportAndRunsNothing) {
  const StopCase& c = GetParam();
  LauncherRig rig({Settings("1", "57600", "DOWN\\", "UP\\", "TRUE")});
  Answer(rig, c.answers);
  size_t reportBytesAtClose = std::string::npos;
  rig.onMaskWrite = [&](uint8_t mask) {
    if (mask & 0x10) reportBytesAtClose = rig.session.standardOutput.size();
  };
  EXPECT_EQ(rig.Run(), 0);
  EXPECT_TRUE(rig.InterpreterRuns().empty());
  const std::string& out = rig.session.standardOutput;
  EXPECT_EQ(out.rfind("\nInput past end of file in module VARLISK  at address ", 0), 0u) << out;
  EXPECT_EQ(reportBytesAtClose, 0u);
  EXPECT_EQ(rig.program->uart.state().program.openFlag, 0);
  EXPECT_EQ(rig.BatchFile(), c.batchFile);
}

INSTANTIATE_TEST_SUITE_P(
    Launcher, InputPastEnd,
    ::testing::Values(StopCase{"AtTheMenu", {}, std::nullopt},
                      StopCase{"AtTheSendPrompt", {"1"}, std::nullopt},
                      StopCase{"AtTheFirstName", {"2"}, std::nullopt},
                      StopCase{"AtTheFirstQuestion", {"2", "A\r"}, "JMODEM R1 DOWN\\A\r\n"},
                      StopCase{"AtTheSecondName", {"2", "A\r", "1\r"}, "JMODEM R1 DOWN\\A\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace varlisk

namespace varlisk {
namespace {

// An interpreter that cannot be started: the report says so, and each dialogue's report has an
// address of its own.
TEST(InterpreterMissing, EachDialogueReportsFromItsOwnAddress) {
  std::vector<std::string> reports;
  for (const std::vector<std::string>& answers :
       {std::vector<std::string>{"1", "A\r"}, std::vector<std::string>{"2", "A\r", "2\r"}}) {
    LauncherRig rig({Settings("1", "57600", "", "", "TRUE")});
    setenv("COMSPEC", (rig.folder / "no-such-interpreter").c_str(), 1);
    Answer(rig, answers);
    EXPECT_EQ(rig.Run(), 0);
    EXPECT_EQ(rig.program->uart.state().program.openFlag, 0);
    const std::string& out = rig.session.standardOutput;
    EXPECT_EQ(out.rfind("\nIllegal function call in module VARLISK  at address ", 0), 0u) << out;
    reports.push_back(out);
  }
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_NE(reports[0], reports[1]);
}

}  // namespace
}  // namespace varlisk
