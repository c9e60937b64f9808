// What the program takes from a terminal's entry: every string without terminfo's padding (the
// vt100 entries carry it on nearly every capability), the terminal's own colours, and why a
// terminal cannot be drawn on.

#include "platform/host/terminal/terminal_caps.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/host/terminal/terminal_padding.h"
#include "tests/support/terminal/console_pty.h"

namespace varlisk::host {
namespace {

using varlisk::testing::TermScope;
using varlisk::testing::TestPty;

TEST(WithoutPadding, LeavesOutPaddingAndKeepsWhatOnlyLooksLikeIt) {
  struct Case {
    const char* capability;
    const char* sent;
  };
  const Case cases[] = {
      {"\x1b[H\x1b[J$<50>", "\x1b[H\x1b[J"},
      {"\x1b[1m$<2>", "\x1b[1m"},
      {"$<5/>\x1b[A", "\x1b[A"},
      {"a$<2.5*>b$<3*/>c$<.5>d", "abcd"},
      {"$<x>", "$<x>"},
      {"$<5", "$<5"},
      {"$<>", "$<>"},
      {"$<5*x>", "$<5*x>"},
      {"$$<5>", "$"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(WithoutPadding(c.capability), c.sent) << c.capability;
}

bool HasPadding(const std::string& text) {
  return text.find("$<") != std::string::npos;
}

TEST(TerminalCaps, SerialConsoleEntriesComeWithoutPadding) {
  for (const char* type : {"vt100", "vt102"}) {
    TermScope term(type);
    TestPty pty(24, 80);
    const TerminalCaps caps = LoadTerminalCaps(pty.terminalFd());
    ASSERT_TRUE(caps.usable) << type;
    for (const std::string* sent :
         {&caps.clearScreen, &caps.plainAttributes, &caps.bold, &caps.blink, &caps.reverse,
          &caps.underline, &caps.keypadOn, &caps.keypadOff}) {
      EXPECT_FALSE(HasPadding(*sent)) << type << ": " << *sent;
    }
    EXPECT_EQ(caps.clearScreen, "\x1b[H\x1b[J") << type;
    EXPECT_EQ(caps.MoveCursor(4, 9), "\x1b[5;10H") << type;
  }
}

TEST(TerminalCaps, TheTerminalsOwnColoursAreKnownWhereTheEntryNamesThem) {
  TermScope term("linux");
  TestPty pty(25, 80);
  const TerminalCaps caps = LoadTerminalCaps(pty.terminalFd());
  ASSERT_TRUE(caps.usable);
  EXPECT_EQ(caps.originalColours, "\x1b[39;49m");
  EXPECT_TRUE(caps.leaveFullScreen.empty());  // no screen of its own to go back to
}

TEST(TerminalCaps, SaysWhyATerminalCannotBeDrawnOn) {
  struct Case {
    const char* term;
    TerminalTypeProblem problem;
  };
  const Case cases[] = {
      {"", TerminalTypeProblem::kUnset},
      {"no-such-terminal-type", TerminalTypeProblem::kUnknown},
      {"dumb", TerminalTypeProblem::kCannotPlaceCursor},
      {"xterm-256color", TerminalTypeProblem::kNone},
  };
  for (const Case& c : cases) {
    TermScope term(c.term);
    TestPty pty(24, 80);
    const TerminalCaps caps = LoadTerminalCaps(pty.terminalFd());
    EXPECT_EQ(caps.problem, c.problem) << c.term;
    EXPECT_EQ(caps.usable, c.problem == TerminalTypeProblem::kNone) << c.term;
  }
}

}  // namespace
}  // namespace varlisk::host
