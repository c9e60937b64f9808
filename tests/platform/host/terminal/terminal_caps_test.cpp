// What the program takes from a terminal's entry: every string without terminfo's padding (the
// vt100 entries carry it on nearly every capability), the terminal's own colours, and why a
// terminal cannot be drawn on.

#include "platform/host/terminal/terminal_caps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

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

// What tput, the host's own reader of the terminal database, sends for a capability of the
// entry; none where the entry does not have it. (-x: its clear is the entry's alone, without the
// scroll-back erase it adds of its own.)
std::optional<std::string> Tput(const std::string& type, const std::string& capability) {
  const std::string command = "tput -T " + type + " " + capability + " 2>/dev/null";
  FILE* out = popen(command.c_str(), "r");
  if (out == nullptr) return std::nullopt;
  std::string text;
  char buffer[256];
  for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, out)) > 0;) text.append(buffer, got);
  if (pclose(out) != 0) return std::nullopt;
  return text;
}

// Every capability the program takes, for the entries of the terminals people use (those this
// host has), is what the entry holds: strings, colours and the keys with their scan codes.
TEST(TerminalCaps, EveryCapabilityTakenIsTheEntrysAsTputReadsIt) {
  if (!Tput("xterm", "longname")) GTEST_SKIP() << "tput or the xterm entry is not installed";
  for (const char* type :
       {"xterm-256color", "tmux-256color", "screen-256color", "rxvt-unicode-256color", "linux"}) {
    if (!Tput(type, "longname")) continue;
    SCOPED_TRACE(type);
    TermScope term(type);
    TestPty pty(25, 80);
    const TerminalCaps caps = LoadTerminalCaps(pty.terminalFd());
    ASSERT_TRUE(caps.usable);
    const std::pair<const char*, const std::string*> strings[] = {
        {"smcup", &caps.enterFullScreen},
        {"rmcup", &caps.leaveFullScreen},
        {"-x clear", &caps.clearScreen},
        {"civis", &caps.hideCursor},
        {"cnorm", &caps.showCursor},
        {"sgr0", &caps.plainAttributes},
        {"op", &caps.originalColours},
        {"ll", &caps.lowerLeft},
        {"bold", &caps.bold},
        {"blink", &caps.blink},
        {"rev", &caps.reverse},
        {"smul", &caps.underline},
        {"smkx", &caps.keypadOn},
        {"rmkx", &caps.keypadOff},
    };
    for (const auto& [name, taken] : strings) {
      EXPECT_EQ(*taken, Tput(type, name).value_or("")) << name;
    }
    EXPECT_EQ(caps.MoveCursor(4, 9), Tput(type, "cup 4 9").value_or("?"));
    EXPECT_EQ(std::to_string(caps.colours) + "\n", Tput(type, "colors").value_or("0\n"));
    for (size_t colour = 0; colour < caps.foreground.size(); ++colour) {
      EXPECT_EQ(caps.foreground[colour], Tput(type, "setaf " + std::to_string(colour))) << colour;
      EXPECT_EQ(caps.background[colour], Tput(type, "setab " + std::to_string(colour))) << colour;
    }
    const std::pair<const char*, uint8_t> keys[] = {
        {"kcuu1", scan::kUp},     {"kcud1", scan::kDown},   {"kcub1", scan::kLeft},
        {"kcuf1", scan::kRight},  {"khome", scan::kHome},   {"kend", scan::kEnd},
        {"kich1", scan::kInsert}, {"kdch1", scan::kDelete}, {"kpp", scan::kPageUp},
        {"knp", scan::kPageDown}, {"kf1", scan::kF1},       {"kf10", scan::kF1 + 9},
        {"kf11", scan::kF11},     {"kf12", scan::kF12},
    };
    for (const auto& [name, scanCode] : keys) {
      const std::optional<std::string> sequence = Tput(type, name);
      if (!sequence || sequence->size() < 2) continue;
      const auto found = std::find_if(caps.keys.begin(), caps.keys.end(),
                                      [&](const auto& key) { return key.first == *sequence; });
      ASSERT_NE(found, caps.keys.end()) << name;
      EXPECT_EQ(found->second, (KeyStroke{0, scanCode})) << name;
    }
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
