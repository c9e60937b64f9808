// ReadLine's prompt, echo and editing on a scripted keyboard; the break report; redirected input.

#include <gtest/gtest.h>

#include "tests/support/console/console_fakes.h"

namespace varlisk {
namespace {

using testing::ConsoleRig;
using testing::ExitCodeOf;
using testing::ScriptedKeys;

// A script: ordinary characters are typed; < > ^ $ ~ ! stand for Left, Right, Home, End, Delete
// and Insert; \b is Backspace, \r Enter.
void TypeScript(ScriptedKeys& keys, const std::string& script) {
  for (const char c : script) {
    switch (c) {
      case '<':
        keys.PressExtended(host::scan::kLeft);
        break;
      case '>':
        keys.PressExtended(host::scan::kRight);
        break;
      case '^':
        keys.PressExtended(host::scan::kHome);
        break;
      case '$':
        keys.PressExtended(host::scan::kEnd);
        break;
      case '~':
        keys.PressExtended(host::scan::kDelete);
        break;
      case '!':
        keys.PressExtended(host::scan::kInsert);
        break;
      case '\b':
        keys.Press({0x08, 0x0E});
        break;
      case '\r':
        keys.Press({0x0D, 0x1C});
        break;
      default:
        keys.Press({static_cast<uint8_t>(c), 0});
        break;
    }
  }
}

struct EditCase {
  const char* name;
  std::string script;
  std::string line;
};

// Shown by the test runner as the case's name.
void PrintTo(const EditCase& c, std::ostream* os) {
  *os << c.name;
}

class ReadLineEditing : public ::testing::TestWithParam<EditCase> {};

TEST_P(ReadLineEditing, GivesTheEditedLine) {
  ConsoleRig rig(true);
  TypeScript(rig.keys, GetParam().script);
  EXPECT_EQ(rig.console.ReadLine("? "), GetParam().line);
  // The screen shows the prompt and the final line, nothing of longer earlier states.
  const std::string shown = "? " + GetParam().line;
  if (shown.size() <= 80) {
    EXPECT_EQ(rig.RowText(1), shown + std::string(80 - shown.size(), ' '));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Console, ReadLineEditing,
    ::testing::Values(
        EditCase{"Plain", "abc\r", "abc"}, EditCase{"Empty", "\r", ""},
        EditCase{"Backspace", "abc\b\bx\r", "ax"}, EditCase{"LeftOvertypes", "abc<<x\r", "axc"},
        EditCase{"InsertToggle", "abc<<!x\r", "axbc"},
        EditCase{"InsertToggledTwice", "abc<<!!x\r", "axc"},
        EditCase{"HomeDelete", "abc^~\r", "bc"}, EditCase{"HomeThenEnd", "abc^x$y\r", "xbcy"},
        EditCase{"LeftRight", "abc<>d\r", "abcd"},
        EditCase{"EditingAnEmptyLineIsHarmless", "\b<~>^$abc\r", "abc"},
        EditCase{"InsertAtStart", "ab^!xy\r", "xyab"},
        EditCase{"BackspaceAtStart", "ab^\b\r", "ab"},
        EditCase{"DeleteInTheMiddleShrinksTheEcho", "abcdef<<<~~\r", "abcf"},
        EditCase{"ControlCharactersIgnored", "a\tb\x1b\x01\r", "ab"},
        EditCase{"AtMost255", std::string(300, 'a') + "\r", std::string(255, 'a')},
        EditCase{"FullLineRefusesInsert", std::string(255, 'a') + "^!b\r", std::string(255, 'a')},
        EditCase{"FullLineAllowsOvertype", std::string(255, 'a') + "^b\r",
                 "b" + std::string(254, 'a')},
        EditCase{"HighCharacters", "\x82t\xe9\r", "\x82t\xe9"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ReadLine, UnknownKeysWithoutCharacterDoNothing) {
  ConsoleRig rig(true);
  rig.keys.Type("a");
  rig.keys.PressExtended(host::scan::kF1);
  rig.keys.PressExtended(host::scan::kUp);
  rig.keys.Type("b\r");
  EXPECT_EQ(rig.console.ReadLine(""), "ab");
}

TEST(ReadLine, PromptAtTheCursorAndCursorToTheNextRowAfterEnter) {
  ConsoleRig rig(true);
  rig.console.SetColors(14, 1);
  rig.console.LocateCursor(16, 5);
  rig.keys.Type("name\r");
  EXPECT_EQ(rig.console.ReadLine("File: "), "name");
  EXPECT_EQ(rig.RowText(16).substr(0, 20), "    File: name      ");
  EXPECT_EQ(rig.AttributeAt(16, 5), 0x1E);
  EXPECT_EQ(rig.AttributeAt(16, 14), 0x1E);
  EXPECT_EQ(rig.console.row(), 17);
  EXPECT_EQ(rig.console.column(), 1);
}

TEST(ReadLine, LongLineWrapsAndScrollsAtTheBottom) {
  ConsoleRig rig(true);
  rig.MarkStatusRow();
  rig.console.LocateCursor(24, 1);
  rig.keys.Type(std::string(100, 'z') + "\r");
  EXPECT_EQ(rig.console.ReadLine("> "), std::string(100, 'z'));
  EXPECT_EQ(rig.RowText(22), "> " + std::string(78, 'z'));
  EXPECT_EQ(rig.RowText(23).substr(0, 23), std::string(22, 'z') + " ");
  EXPECT_EQ(rig.console.row(), 24);
  EXPECT_EQ(rig.RowText(25), std::string(80, '#'));
}

TEST(ReadLine, ControlCWritesBreakAndEndsWithTheKeyPrompt) {
  ConsoleRig rig(true);
  rig.keys.Type("ab\x03");
  rig.keys.Type("q", 2'000'000);  // after the pause
  rig.keys.KeepOpen(true);
  const auto exitCode = ExitCodeOf([&] { rig.console.ReadLine("Name: "); });
  ASSERT_EQ(exitCode, 0);
  EXPECT_EQ(rig.RowText(1).substr(0, 16), "Name: ab*Break* ");
  EXPECT_EQ(rig.RowText(2).substr(0, 32), "Hit any key to return to system ");
  EXPECT_EQ(rig.keys.left(), 0u);  // the key was waited for
  EXPECT_EQ(rig.session.keptAfterExit, "*Break*\n");
}

TEST(ReadLine, ControlCRedirectedEndsWithoutWaiting) {
  ConsoleRig rig(false);
  rig.keys.Type("ab\x03zzz");
  const auto exitCode = ExitCodeOf([&] { rig.console.ReadLine(""); });
  ASSERT_EQ(exitCode, 0);
  EXPECT_EQ(rig.RowText(1).substr(0, 9), "ab*Break*");
  EXPECT_EQ(rig.RowText(2), std::string(80, ' '));  // no key prompt
  EXPECT_EQ(rig.session.standardOutput, "*Break*\n");
  EXPECT_EQ(rig.console.ReadKey(), "z");  // nothing was read after the break
}

// The report a read past the end of the input ends the program with.
const std::string kPastEnd = "\nInput past end of file in module VARLISK  at address ";

struct RedirectedCase {
  const char* name;
  std::string input;
  std::vector<std::string> lines;  // successive ReadLine results; the next read is past the end
};

// Shown by the test runner as the case's name.
void PrintTo(const RedirectedCase& c, std::ostream* os) {
  *os << c.name;
}

class RedirectedReadLine : public ::testing::TestWithParam<RedirectedCase> {};

TEST_P(RedirectedReadLine, EndsLinesAtCrOrLfThenReportsThePastEndRead) {
  ConsoleRig rig(false);
  rig.keys.Type(GetParam().input);
  for (const std::string& expected : GetParam().lines) {
    EXPECT_EQ(rig.console.ReadLine(""), expected);
  }
  EXPECT_EQ(rig.session.standardOutput, "");
  // No line is left: the read past the end ends the program instead of giving an empty line.
  EXPECT_EQ(ExitCodeOf([&] { rig.console.ReadLine("Name: "); }), 0);
  EXPECT_EQ(rig.session.standardOutput.rfind(kPastEnd, 0), 0u) << rig.session.standardOutput;
}

INSTANTIATE_TEST_SUITE_P(
    Console, RedirectedReadLine,
    ::testing::Values(RedirectedCase{"CrLf", "one\r\ntwo\r\n", {"one", "two"}},
                      RedirectedCase{"LfOnly", "one\ntwo\nthree", {"one", "two", "three"}},
                      RedirectedCase{"CrOnly", "a\r\rb", {"a", "", "b"}},
                      RedirectedCase{"LfCrIsTwoLineEnds", "a\n\rb", {"a", "", "b"}},
                      RedirectedCase{"LfAfterCrLfIsAnEmptyLine", "a\r\n\n", {"a", ""}},
                      // Keys that leave nothing still made a line.
                      RedirectedCase{"EditedAway", "ab\b\b", {""}},
                      RedirectedCase{"NulByteLast", std::string("a\0", 2), {"a"}},
                      RedirectedCase{"EmptyInput", "", {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ReadLine, RedirectedLfAfterAKeyReadBetweenIsALineEnd) {
  ConsoleRig rig(false);
  rig.keys.Type("a\rx\nb\r");
  EXPECT_EQ(rig.console.ReadLine(""), "a");
  EXPECT_EQ(rig.console.ReadKey(), "x");
  EXPECT_EQ(rig.console.ReadLine(""), "");  // the LF does not belong to the CR before the key
  EXPECT_EQ(rig.console.ReadLine(""), "b");
}

TEST(ReadKey, GivesTheCharacterOrNul) {
  ConsoleRig rig(true);
  rig.keys.Type("x");
  rig.keys.PressExtended(host::scan::kLeft);
  rig.keys.Press({0xE0, host::scan::kDelete});  // a grey key
  rig.keys.Type("\x03");
  EXPECT_EQ(rig.console.ReadKey(), "x");
  EXPECT_EQ(rig.console.ReadKey(), Text(1, '\0'));
  EXPECT_EQ(rig.console.ReadKey(), Text(1, '\0'));
  EXPECT_EQ(rig.console.ReadKey(), "\x03");         // Control-C is a key here
  EXPECT_EQ(rig.RowText(1), std::string(80, ' '));  // no echo
}

TEST(ReadKey, ANulByteOfARedirectedInputIsAKeyEvenWhenLast) {
  ConsoleRig rig(false);
  rig.keys.Type(std::string("\0", 1));
  EXPECT_EQ(rig.console.ReadKey(), Text(1, '\0'));
  EXPECT_EQ(rig.session.standardOutput, "");
}

struct PastEndCase {
  const char* name;
  bool terminal;  // a terminal that hung up ends its input too
  std::string input;
};

// Shown by the test runner as the case's name.
void PrintTo(const PastEndCase& c, std::ostream* os) {
  *os << c.name;
}

class ReadKeyPastEnd : public ::testing::TestWithParam<PastEndCase> {};

TEST_P(ReadKeyPastEnd, EndsWithTheReportInsteadOfANul) {
  const PastEndCase& c = GetParam();
  ConsoleRig rig(c.terminal);
  rig.keys.Type(c.input);
  for (const char expected : c.input) EXPECT_EQ(rig.console.ReadKey(), Text(1, expected));
  EXPECT_EQ(ExitCodeOf([&] { rig.console.ReadKey(); }), 0);
  const std::string& report = c.terminal ? rig.session.keptAfterExit : rig.session.standardOutput;
  EXPECT_NE(report.find("Input past end of file in module VARLISK  at address "), std::string::npos)
      << report;
  // The key reader and the line reader report from places of their own.
  ConsoleRig lineRig(c.terminal);
  EXPECT_EQ(ExitCodeOf([&] { lineRig.console.ReadLine(""); }), 0);
  const std::string& lineReport =
      c.terminal ? lineRig.session.keptAfterExit : lineRig.session.standardOutput;
  EXPECT_NE(lineReport.find("Input past end of file"), std::string::npos);
  EXPECT_NE(lineReport, report);
}

INSTANTIATE_TEST_SUITE_P(Console, ReadKeyPastEnd,
                         ::testing::Values(PastEndCase{"RedirectedEmpty", false, ""},
                                           PastEndCase{"RedirectedAfterTwoKeys", false, "ab"},
                                           PastEndCase{"HungUpTerminal", true, "k"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ReadKey, WaitsInTheMachineUntilTheKeyComes) {
  ConsoleRig rig(true);
  rig.keys.Type("k", 3'000'000);
  EXPECT_EQ(rig.console.ReadKey(), "k");
  EXPECT_EQ(rig.test.clock.NowMicros(), 3'000'000);
  EXPECT_LE(rig.test.waiter.waits(), 2);
}

}  // namespace
}  // namespace varlisk
