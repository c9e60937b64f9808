// What the program takes from a terminal's entry: every string without terminfo's padding (the
// vt100 entries carry it on nearly every capability), the terminal's own colours, and why a
// terminal cannot be drawn on.

#include "platform/host/terminal/terminal_caps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/host/terminal/terminal_padding.h"
#include "tests/support/process/variable_scope.h"
#include "tests/support/terminal/console_pty.h"
#include "tests/support/terminal/own_terminfo.h"

namespace varlisk::host {
namespace {

using varlisk::testing::OwnDatabase;
using varlisk::testing::TermScope;
using varlisk::testing::TestPty;
using varlisk::testing::Tput;
using varlisk::testing::VariableScope;

// The terminfo variables as an ordinary user's session has them: none, and a home without a
// database of its own.
struct PlainDatabase {
  VariableScope terminfo{"TERMINFO", nullptr};
  VariableScope dirs{"TERMINFO_DIRS", nullptr};
  VariableScope home{"HOME", "/nonexistent"};
  VariableScope lines{"LINES", nullptr};
  VariableScope columns{"COLUMNS", nullptr};
};

// Test entries: one that needs the 32-bit format (a number above 32767, as a direct-colour
// terminal has), one whose cursor move counts from 0 and is sent as characters, with a sign and
// width of its own, and the sizes.
constexpr char kOwnEntries[] =
    "varlisk-direct|direct colour, use=xterm-256color, colors#0x1000000, pairs#0x10000,\n"
    "\tsetaf=\\E[%?%p1%{8}%<%t3%p1%d%e38:2::%p1%{65536}%/%d:%p1%{256}%/%{255}%&%d:%p1%{255}"
    "%&%d%;m,\n"
    "\tsetab=\\E[%?%p1%{8}%<%t4%p1%d%e48:2::%p1%{65536}%/%d:%p1%{256}%/%{255}%&%d:%p1%{255}"
    "%&%d%;m,\n"
    "varlisk-odd|odd cursor moves, use=vt100, lines#30, cols#100,\n"
    "\tcup=\\E[%p1%{1}%+%03d;%p2%'!'%+%c%?%p1%p2%>%t>%e%p1%p2%=%t=%e<%;%p2%:-4x|%p1%o.%p2%X\\,"
    "%p1%!%d%p2%~%{255}%&%d%p1%{3}%m%d%p2%{5}%*%{7}%^%d%p2%{3}%/%d%p1%p2%|%d%p1%p2%-%d%%H,\n"
    "varlisk-printer|printing terminal, hc, cols#132, cr=\\r, cup=\\E[%i%p1%d;%p2%dH,\n"
    "varlisk-generic|generic type, gn, cols#80, cr=\\r,\n";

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

// Every capability the program takes, for the entries of the terminals people use (those this
// host has), is what the entry holds: strings, colours and the keys with their scan codes.
// Also for entries of the test's own: one in the 32-bit format, one with a cursor move in the odd
// corners of the parameter language (each found through $TERMINFO, where tput looks too).
TEST(TerminalCaps, EveryCapabilityTakenIsTheEntrysAsTputReadsIt) {
  if (!Tput("xterm", "longname")) GTEST_SKIP() << "tput or the xterm entry is not installed";
  PlainDatabase plain;
  OwnDatabase own;
  ASSERT_TRUE(own.Compile(kOwnEntries));
  ASSERT_EQ(own.Entry("varlisk-direct").substr(0, 2), "\x1e\x02");  // the 32-bit format
  VariableScope terminfo("TERMINFO", own.folder().c_str());
  for (const char* type :
       {"xterm-256color", "tmux-256color", "screen-256color", "rxvt-unicode-256color", "linux",
        "vt52", "ansi", "sun", "varlisk-direct", "varlisk-odd"}) {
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
    // Where a count gains a digit, and both ways round.
    for (const int row : {0, 9, 10, 99, 100, 199}) {
      for (const int column : {0, 9, 10, 99, 100, 199}) {
        const std::string cup = "cup " + std::to_string(row) + " " + std::to_string(column);
        EXPECT_EQ(caps.MoveCursor(row, column), Tput(type, cup).value_or("?")) << cup;
      }
    }
    // tput gives -1 where the entry has no colours.
    const int colours = std::stoi(Tput(type, "colors").value_or("0"));
    EXPECT_EQ(caps.colours, colours >= 8 ? colours : 0);
    ASSERT_EQ(caps.colourStrings, caps.colours == 0 ? 0 : caps.colours >= 16 ? 16 : 8);
    for (int colour = 0; colour < caps.colourStrings; ++colour) {
      EXPECT_EQ(caps.Foreground(colour), Tput(type, "setaf " + std::to_string(colour))) << colour;
      EXPECT_EQ(caps.Background(colour), Tput(type, "setab " + std::to_string(colour))) << colour;
    }
    EXPECT_EQ(caps.Foreground(caps.colourStrings), "");
    EXPECT_EQ(caps.Background(-1), "");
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
  PlainDatabase plain;
  for (const Case& c : cases) {
    TermScope term(c.term);
    TestPty pty(24, 80);
    const TerminalCaps caps = LoadTerminalCaps(pty.terminalFd());
    EXPECT_EQ(caps.problem, c.problem) << c.term;
    EXPECT_EQ(caps.usable, c.problem == TerminalTypeProblem::kNone) << c.term;
  }
}

// The entry is looked for where the terminfo library looks: $TERMINFO, ~/.terminfo, each folder
// of $TERMINFO_DIRS (an empty part: the host's own folders), the host's own folders, each in the
// first-letter folder form; not in the hexadecimal form, which this host's library does not read
// (tput is asked for each case: it finds an entry where we do).
TEST(TerminalCaps, FindsTheEntryWhereTheTerminfoLibraryLooks) {
  PlainDatabase plain;
  OwnDatabase own;
  ASSERT_TRUE(own.Compile(kOwnEntries));
  own.Write("home/.terminfo/v/varlisk-home", own.Entry("varlisk-odd"));
  own.Write("hex/76/varlisk-hex", own.Entry("varlisk-odd"));
  const std::string db = own.folder();
  const std::string home = db + "/home";
  struct Case {
    const char* term;
    std::optional<std::string> terminfo;
    std::optional<std::string> dirs;
    std::optional<std::string> home;
    TerminalTypeProblem problem;
  };
  const Case cases[] = {
      {"varlisk-odd", db, {}, {}, TerminalTypeProblem::kNone},
      {"varlisk-odd", {}, {}, {}, TerminalTypeProblem::kUnknown},
      {"varlisk-odd", {}, "/nonexistent:" + db, {}, TerminalTypeProblem::kNone},
      {"varlisk-odd", "/nonexistent", "/nonexistent:" + db, {}, TerminalTypeProblem::kNone},
      {"varlisk-home", {}, {}, home, TerminalTypeProblem::kNone},
      {"varlisk-home", {}, {}, {}, TerminalTypeProblem::kUnknown},
      {"varlisk-hex", db + "/hex", {}, {}, TerminalTypeProblem::kUnknown},
      {"varlisk-hex", {}, db + "/hex", {}, TerminalTypeProblem::kUnknown},
      // The host's own folders: after the list, and for an empty part of it.
      {"xterm-256color", db, "/nonexistent", {}, TerminalTypeProblem::kNone},
      {"xterm-256color", {}, "/nonexistent::/nonexistent", {}, TerminalTypeProblem::kNone},
      {"no-such-terminal-type", db, db, home, TerminalTypeProblem::kUnknown},
      // The library refuses a generic type and a printing terminal as unknown.
      {"varlisk-printer", db, {}, {}, TerminalTypeProblem::kUnknown},
      {"varlisk-generic", db, {}, {}, TerminalTypeProblem::kUnknown},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.term) + " TERMINFO=" + c.terminfo.value_or("-") +
                 " TERMINFO_DIRS=" + c.dirs.value_or("-") + " HOME=" + c.home.value_or("-"));
    VariableScope terminfo("TERMINFO", c.terminfo ? c.terminfo->c_str() : nullptr);
    VariableScope dirs("TERMINFO_DIRS", c.dirs ? c.dirs->c_str() : nullptr);
    VariableScope homeScope("HOME", c.home ? c.home->c_str() : "/nonexistent");
    TermScope term(c.term);
    TestPty pty(24, 80);
    const TerminalCaps caps = LoadTerminalCaps(pty.terminalFd());
    EXPECT_EQ(caps.problem, c.problem);
    if (c.problem == TerminalTypeProblem::kNone) {
      EXPECT_FALSE(caps.clearScreen.empty());
    }
    // The library finds an entry where we find one (tput also reads the printing type, which
    // cannot be drawn on).
    const bool printer = std::string_view(c.term) == "varlisk-printer";
    EXPECT_EQ(Tput(c.term, "-x clear").has_value() || Tput(c.term, "longname").has_value(),
              c.problem == TerminalTypeProblem::kNone || printer);
  }
}

// A type is a name in the database, never a way to another file: with entries waiting where a
// '/' or a leading '.' would lead, each is an unknown type.
TEST(TerminalCaps, ATypeThatWouldNameAnotherFileIsUnknown) {
  PlainDatabase plain;
  OwnDatabase own;
  ASSERT_TRUE(own.Compile(kOwnEntries));
  const std::string entry = own.Entry("varlisk-odd");
  own.Write("db/v/v/keep", "");
  own.Write("outside", entry);
  own.Write("db/outside", entry);
  own.Write("db/.hidden", entry);
  own.Write("db/./.hidden", entry);
  own.Write("db/x/x/xterm-256color", entry);
  const std::string db = own.folder() + "/db";
  VariableScope terminfo("TERMINFO", db.c_str());
  const std::string longName(300, 'x');
  for (const std::string& type :
       std::vector<std::string>{"../outside", "v/../../outside", ".hidden", "x/xterm-256color",
                                db + "/outside", ".", "..", longName}) {
    TermScope term(type.c_str());
    TestPty pty(24, 80);
    EXPECT_EQ(LoadTerminalCaps(pty.terminalFd()).problem, TerminalTypeProblem::kUnknown) << type;
  }
}

// A damaged entry file is an unknown type, never read past its end; an entry cut right after its
// standard part (the extended names gone) is whole.
TEST(TerminalCaps, ADamagedEntryIsAnUnknownType) {
  PlainDatabase plain;
  OwnDatabase own;
  ASSERT_TRUE(own.Compile(kOwnEntries));
  const std::string whole = own.Entry("varlisk-direct");
  ASSERT_GT(whole.size(), 12u);
  const auto header = [&whole](size_t field) {
    return static_cast<size_t>(static_cast<uint8_t>(whole[2 * field]) |
                               (static_cast<uint8_t>(whole[2 * field + 1]) << 8));
  };
  size_t standardEnd = 12 + header(1) + header(2);
  standardEnd += standardEnd & 1;
  standardEnd += header(3) * 4 + header(4) * 2;
  const size_t tableStart = standardEnd;
  standardEnd += header(5);
  ASSERT_LT(standardEnd, whole.size());  // tic -x wrote extended names after it
  const auto with = [&whole](size_t at, std::initializer_list<uint8_t> bytes) {
    std::string changed = whole;
    for (uint8_t byte : bytes) changed[at++] = static_cast<char>(byte);
    return changed;
  };
  struct Case {
    const char* what;
    std::string bytes;
    TerminalTypeProblem problem;
  };
  const Case cases[] = {
      {"whole", whole, TerminalTypeProblem::kNone},
      {"the standard part alone", whole.substr(0, standardEnd), TerminalTypeProblem::kNone},
      {"empty", "", TerminalTypeProblem::kUnknown},
      {"half a header", whole.substr(0, 7), TerminalTypeProblem::kUnknown},
      {"the header alone", whole.substr(0, 12), TerminalTypeProblem::kUnknown},
      {"cut in the names", whole.substr(0, 12 + header(1) / 2), TerminalTypeProblem::kUnknown},
      {"cut in the string offsets", whole.substr(0, tableStart - 1), TerminalTypeProblem::kUnknown},
      {"one byte short of its strings", whole.substr(0, standardEnd - 1),
       TerminalTypeProblem::kUnknown},
      {"another magic", with(0, {0x1a, 0x03}), TerminalTypeProblem::kUnknown},
      {"a negative count", with(8, {0x00, 0x80}), TerminalTypeProblem::kUnknown},
      {"a string count beyond the file", with(8, {0xff, 0x7f}), TerminalTypeProblem::kUnknown},
      {"a string beyond its table", with(tableStart - 2, {0xff, 0x7f}),
       TerminalTypeProblem::kUnknown},
      {"a table without its last end", with(standardEnd - 1, {'x'}), TerminalTypeProblem::kUnknown},
      {"larger than any entry", whole + std::string(40000, '\0'), TerminalTypeProblem::kNone},
  };
  VariableScope terminfo("TERMINFO", own.folder().c_str());
  TermScope term("varlisk-damaged");
  for (const Case& c : cases) {
    own.Write("v/varlisk-damaged", c.bytes);
    TestPty pty(24, 80);
    EXPECT_EQ(LoadTerminalCaps(pty.terminalFd()).problem, c.problem) << c.what;
  }
}

// Where the terminal gives no size, the user's LINES and COLUMNS count, else the entry's.
TEST(TerminalCaps, TheSizeWithoutTheTerminalsOwnIsTheUsersElseTheEntrys) {
  PlainDatabase plain;
  OwnDatabase own;
  ASSERT_TRUE(own.Compile(kOwnEntries));
  VariableScope terminfo("TERMINFO", own.folder().c_str());
  struct Case {
    const char* type;
    const char* lines;
    const char* columns;
    int rows;
    int columnCount;
  };
  const Case cases[] = {
      {"varlisk-odd", nullptr, nullptr, 30, 100},
      {"varlisk-odd", "40", "90", 40, 90},
      {"varlisk-odd", "0", "x", 30, 100},
      {"varlisk-odd", "-5", "12a", 30, 100},
  };
  for (const Case& c : cases) {
    VariableScope lines("LINES", c.lines);
    VariableScope columns("COLUMNS", c.columns);
    TermScope term(c.type);
    TestPty pty(0, 0);  // as a serial console gives it
    const TerminalCaps caps = LoadTerminalCaps(pty.terminalFd());
    EXPECT_EQ(caps.fallbackRows, c.rows) << c.type << " " << (c.lines ? c.lines : "-");
    EXPECT_EQ(caps.fallbackColumns, c.columnCount) << c.type << " " << (c.lines ? c.lines : "-");
  }
}

}  // namespace
}  // namespace varlisk::host
