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
// An erase of the screen, CSI as UTF-8 and a right-to-left override.
constexpr char kHostile[] =
    "A\x1b[2J\xc2\x9b"
    "1m\xe2\x80\xae"
    "B";
// The launcher's style: one '?' a character.
constexpr char kAsQuestionMarks[] = "A?[2J?1m?B";
// The interpreter's and the adapter's: visibly.
constexpr char kVisibly[] = "A^[[2J\\xc2\\x9b1m\\u202eB";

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
       std::string("the argument '") + kAsQuestionMarks + "' was not used"},
      {"varlisk-command",
       {interpreter.string(), "/C", "HOSTILE.BAT"},
       "",
       "\n" + folder.path().string() + ">" + kVisibly + "\nBad command or file name\n"},
      {"JMODEM",
       {adapter.string(), kHostile},
       "",
       std::string("JMODEM: the first argument is S<port> or R<port>, not \"") + kVisibly + "\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    fs::remove(folder.path() / "output");
    fs::remove(folder.path() / "errors");
    testing::RunToEnd({.arguments = c.arguments,
                       .folder = folder.path(),
                       .input = *c.input ? folder.path() / c.input : fs::path(),
                       .output = folder.path() / "output",
                       .errors = folder.path() / "errors",
                       .environment = {{"LC_ALL", "C.UTF-8"}, {"VARLISK_COM1", "none"}}},
                      kRunSeconds);
    // Both go to the user's terminal.
    const std::string terminal =
        ReadWholeFile(folder.path() / "output") + ReadWholeFile(folder.path() / "errors");
    EXPECT_NE(terminal.find(c.shown), std::string::npos) << terminal;
    EXPECT_EQ(terminal.find_first_of("\x1b\x9b"), std::string::npos) << terminal;
    EXPECT_EQ(terminal.find("\xe2\x80\xae"), std::string::npos) << terminal;
  }
}

}  // namespace
}  // namespace varlisk
