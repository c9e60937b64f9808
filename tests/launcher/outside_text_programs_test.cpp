// The same hostile text from outside, through each of the three programs to the terminal: the
// launcher's notes after its end, the interpreter's echo of a batch line and the adapter's words
// show it by the one rule, in their style, and none lets a control sequence, a C1 control or a
// bidirectional mark through.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/process/host_programs.h"
#include "tests/support/process/program_run.h"
#include "tests/support/process/recording_program.h"
#include "tests/support/terminal/tmux_pane.h"

namespace varlisk {
namespace {

namespace fs = std::filesystem;
using testing::ReadWholeFile;
using testing::WriteFile;

constexpr double kRunSeconds = 30;
// An erase of the screen, CSI as UTF-8, a right-to-left override and a letter whose second byte
// is CSI to an 8-bit terminal.
constexpr char kHostile[] =
    "A\x1b[2J\xc2\x9b"
    "1m\xe2\x80\xae"
    "B\xc3\x9b"
    "2J";

struct Host {
  const char* locale;
  bool utf8;
  std::string asQuestionMarks;  // the launcher's style: one '?' a character
  std::string visibly;          // the interpreter's and the adapter's
};

// A byte sequence that acts on the host's terminal, or none.
std::string FirstThatActs(const std::string& shown, bool utf8) {
  if (shown.find('\x1b') != std::string::npos) return "ESC";
  if (utf8) {
    for (const char* acting : {"\xc2\x9b", "\xe2\x80\xae"}) {
      if (shown.find(acting) != std::string::npos) return acting;
    }
    return {};
  }
  for (const char c : shown) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x80 && byte <= 0x9F) return std::string(1, c);
  }
  return {};
}

TEST(OutsideTextInEveryProgram, ReachesTheTerminalByTheOneRule) {
  const fs::path launcher = testing::BuiltProgram("launcher/varlisk");
  const fs::path interpreter = testing::BuiltProgram("launcher/varlisk-command");
  const fs::path adapter = testing::BuiltProgram("tools/JMODEM");
  if (launcher.empty() || interpreter.empty() || adapter.empty()) {
    GTEST_SKIP() << "the programs are not built (run through ctest)";
  }
  testing::TempFolder folder;
  WriteFile(folder.path() / "VARLISK.DAT", "1\r\n9600\r\nD\\\r\nU\\\r\nFALSE\r\n");
  WriteFile(folder.path() / "keys", "3");
  WriteFile(folder.path() / "HOSTILE.BAT", std::string(kHostile) + "\r\n");
  const std::vector<Host> hosts = {
      {"C.UTF-8", true,
       "A?[2J?1m?B\xc3\x9b"
       "2J",
       "A^[[2J\\xc2\\x9b1m\\u202eB\xc3\x9b"
       "2J"},
      {"C", false,
       "A?[2J\xc2?1m\xe2?\xae"
       "B\xc3?2J",
       "A^[[2J\xc2\\x9b1m\xe2\\x80\xae"
       "B\xc3\\x9b2J"},
  };
  for (const Host& host : hosts) {
    struct Case {
      const char* label;
      std::vector<std::string> arguments;
      const char* input;
      std::string shown;  // found in what it wrote to the terminal
    };
    const std::vector<Case> cases = {
        // An argument it does not use, named in a note after its end.
        {"varlisk",
         {launcher.string(), kHostile},
         "keys",
         "the argument '" + host.asQuestionMarks + "' was not used"},
        {"varlisk-command",
         {interpreter.string(), "/C", "HOSTILE.BAT"},
         "",
         "\n" + folder.path().string() + ">" + host.visibly + "\nBad command or file name\n"},
        {"JMODEM",
         {adapter.string(), kHostile},
         "",
         "JMODEM: the first argument is S<port> or R<port>, not \"" + host.visibly + "\""},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.label) + " under " + host.locale);
      fs::remove(folder.path() / "output");
      fs::remove(folder.path() / "errors");
      testing::RunToEnd({.arguments = c.arguments,
                         .folder = folder.path(),
                         .input = *c.input ? folder.path() / c.input : fs::path(),
                         .output = folder.path() / "output",
                         .errors = folder.path() / "errors",
                         .environment = {{"LC_ALL", host.locale}, {"VARLISK_COM1", "none"}}},
                        kRunSeconds);
      // Both go to the user's terminal.
      const std::string terminal =
          ReadWholeFile(folder.path() / "output") + ReadWholeFile(folder.path() / "errors");
      EXPECT_NE(terminal.find(c.shown), std::string::npos) << terminal;
      EXPECT_EQ(FirstThatActs(terminal, host.utf8), "") << terminal;
    }
  }
}

}  // namespace
}  // namespace varlisk
