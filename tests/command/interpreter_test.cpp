/*
 * Runs the interpreter inside the test process against a temporary tree of recording programs and
 * batch files, and checks which programs ran with which arguments, the returned status and the
 * text written to the stream. The fixture builds the tree for each test and moves the process into
 * its work folder; a test body then gives the interpreter one line and reads the record file that
 * the started programs appended to. Tables of cases drive the parameterized tests for single
 * lines, batch files and the program's own arguments, while the plain tests cover echoing and what
 * a child inherits.
 */
#include "command/interpreter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "platform/host/text/utf8.h"
#include "tests/support/process/recording_program.h"

namespace varlisk::command {
namespace {

namespace fs = std::filesystem;
using varlisk::testing::ReadRecord;
using varlisk::testing::RecordingProgram;
using varlisk::testing::TempFolder;
using varlisk::testing::WriteFile;
using varlisk::testing::WriteRecordingProgram;
using varlisk::testing::WriteSelfInterruptingProgram;

// A current folder and a PATH folder full of recording programs and batch files; the test runs
// in the current folder, as the launcher's child does.
class InterpreterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(work());
    fs::create_directories(bin());
    fs::create_directories(work() / "sub");
    fs::create_directories(work() / "adir");
    // The same name stands in both folders under different labels, so the record shows which of
    // the two was chosen.
    Program(work() / "rec", "rec");
    Program(bin() / "rec", "path-rec");
    Program(bin() / "onpath", "onpath");
    // Four files answer to the typed name "both": .COM, .exe, .bat and the one without an
    // extension. Each leaves a different record, so a change in the lookup order shows at once.
    Program(work() / "BOTH.COM", "both.com");
    Program(work() / "both.exe", "both.exe");
    Program(work() / "both", "both");
    Program(work() / "plain.EXE", "plain.exe");
    Program(work() / "Mixed", "Mixed");
    Program(work() / "seven", "seven", 7);
    Program(work() / "sub" / "inner", "inner");
    // Written as an ordinary file, not by WriteRecordingProgram: the NotExecutable case expects
    // this name to be refused as a bad command.
    WriteFile(work() / "notexec", "#!/bin/sh\n");
    WriteSelfInterruptingProgram(work() / "breaks");
    WriteFile(work() / "both.bat", "@rec from-both-bat\r\n");
    WriteFile(work() / "GO.BAT",
              "rec 1\r\n@rec 2\r\n\r\n  nosuch x\r\n:label\r\nREM rec not\r\nseven\r\n");
    WriteFile(work() / "lastbad.bat", "rec\r\nnosuch\r\n");
    // NEXT.BAT is named without any call word, so it takes over for good: "rec never" must not
    // appear in the record after "rec b".
    WriteFile(work() / "CHAIN.BAT", "rec a\r\nnext.bat\r\nrec never\r\n");
    WriteFile(work() / "NEXT.BAT", "rec b\r\n");
    // One line ends in LF, the next in CR alone, and byte 0x1A then ends the file, so "rec c"
    // behind it must not run. The hex escape stops before the "r", which is no hex digit.
    WriteFile(work() / "ENDMARK.BAT", "rec a\nrec b\r\x1Arec c\r\n");
    WriteFile(work() / "ARGS.BAT", "@rec %1 $1 %PATH%\r\n");
    WriteFile(work() / "BREAK.BAT", "@rec a\r\n@breaks\r\n@rec b\r\n");
    WriteFile(work() / "EMPTY.BAT", "");
    // Remembered before the move, because TearDown has to return there; every later test in this
    // process would otherwise start in a folder of this fixture.
    previousFolder_ = fs::current_path();
    fs::current_path(work());
  }
  // Runs before folder_ is destroyed, so the process no longer stands in the temporary folder at
  // that time.
  void TearDown() override { fs::current_path(previousFolder_); }

  fs::path work() const { return folder_ / "work"; }
  fs::path bin() const { return folder_ / "bin"; }
  // Lies beside work and bin, not in them, so the record file can never be found as a program by
  // the lookup.
  fs::path record() const { return folder_ / "record"; }
  void Program(const fs::path& path, const std::string& label, int exitCode = 0) {
    WriteRecordingProgram(path, RecordingProgram(label, exitCode), record());
  }
  // Gives the current folder first and then the search path, here a single folder, without
  // changing the PATH variable of the test process.
  LookupPlaces Places() const { return LookupPlaces{work().string(), bin().string()}; }
  // The echo of a batch line: a blank line, the prompt, the line.
  std::string Echo(const std::string& line) const {
    return "\n" + work().string() + ">" + line + "\n";
  }

  TempFolder folder_;
  fs::path previousFolder_;
};

// One typed line and its outcome. An entry of ran is a program's label with each argument in
// brackets, such as "rec[a][b]". With badCommand the output must be exactly that message; without
// it the output must be empty.
struct LineCase {
  const char* name;
  std::string line;
  std::vector<std::string> ran;
  int status = 0;
  bool badCommand = false;
};

// Only blanks and tabs separate arguments, so a quoted "q r" arrives as two, each keeping its
// quote mark. The "sub\rec" case fails although both work and bin hold a rec, because a folder in
// the name rules out the other places. 128 + 2 is the status for a program ended by signal 2, the
// interrupt.
const std::vector<LineCase> kLineCases = {
    {"Arguments", "rec a b", {"rec[a][b]"}},
    {"BlanksAndTabsSeparate", " \t rec   a\t\tb  ", {"rec[a][b]"}},
    {"NoArguments", "rec", {"rec"}},
    {"ShellSyntaxIsPlainText",
     "rec $(touch pwned) ; | & * > out < in `id` $HOME \"q r\" 'q' %PATH% a;b a|b a&&b",
     {"rec[$(touch][pwned)][;][|][&][*][>][out][<][in][`id`][$HOME][\"q][r\"]['q'][%PATH%][a;b]"
      "[a|b][a&&b]"}},
    {"NameWithoutRegardToCase", "REC x", {"rec[x]"}},
    {"ExactSpellingFirst", "mixed", {"Mixed"}},
    {"ComBeforeExeBeforeBatBeforePlain", "both", {"both.com"}},
    {"GivenExtension", "BOTH.EXE z", {"both.exe[z]"}},
    {"ExtensionOfAnyCase", "plain x", {"plain.exe[x]"}},
    {"GivenBatchExtension", "both.bat", {"rec[from-both-bat]"}},
    {"CurrentFolderBeforePath", "rec", {"rec"}},
    {"FoundOnPath", "onpath 1", {"onpath[1]"}},
    {"FolderInNameBackslash", "sub\\inner q", {"inner[q]"}},
    {"FolderInNameSlash", "sub/INNER", {"inner"}},
    {"FolderInNameIgnoringCase", "SUB\\Inner q", {"inner[q]"}},
    {"FolderInNameSearchesOnlyThere", "sub\\rec", {}, kStatusNotRun, true},
    {"ExitStatusOfProgram", "seven", {"seven"}, 7},
    {"Unknown", "nosuch a b", {}, kStatusNotRun, true},
    {"NotExecutable", "notexec", {}, kStatusNotRun, true},
    {"FolderIsNoProgram", "adir", {}, kStatusNotRun, true},
    {"EmptyLine", "   ", {}, 0},
    {"ProgramEndedByBreak", "breaks", {}, 128 + 2},
};

// GoogleTest finds this by the type's namespace and prints the case's name in its messages instead
// of the raw bytes of the struct.
void PrintTo(const LineCase& c, std::ostream* os) {
  *os << c.name;
}

class InterpreterLineTest : public InterpreterTest,
                            public ::testing::WithParamInterface<LineCase> {};

TEST_P(InterpreterLineTest, RunsExactlyThisProgram) {
  const LineCase& c = GetParam();
  std::ostringstream out;
  Interpreter interpreter(out, Places());
  EXPECT_EQ(interpreter.RunLine(c.line), c.status);
  EXPECT_EQ(ReadRecord(record()), c.ran);
  // An empty output also proves that a directly typed line is not echoed. The both.bat case keeps
  // to this because its only line starts with @.
  EXPECT_EQ(out.str(), c.badCommand ? std::string(kBadCommand) + "\n" : "");
  // Nothing of the line reached a shell: no file was made by it.
  EXPECT_FALSE(fs::exists(work() / "pwned"));
  EXPECT_FALSE(fs::exists(work() / "out"));
}

INSTANTIATE_TEST_SUITE_P(Lines, InterpreterLineTest, ::testing::ValuesIn(kLineCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Of GO.BAT's seven lines, four are echoed: the @ line, the empty line and the label stay silent,
// while REM is shown but runs nothing. The unknown command does not stop the batch, and the result
// is the 7 of the last line.
TEST_F(InterpreterTest, BatchFileShowsEachLineBeforeItRuns) {
  std::ostringstream out;
  Interpreter interpreter(out, Places());
  EXPECT_EQ(interpreter.RunLine("go"), 7);
  EXPECT_EQ(ReadRecord(record()), (std::vector<std::string>{"rec[1]", "rec[2]", "seven"}));
  EXPECT_EQ(out.str(), Echo("rec 1") + Echo("nosuch x") + kBadCommand + "\n" + Echo("REM rec not") +
                           Echo("seven"));
}

// A typed name with CSI as UTF-8, an escape and a right-to-left override: the echo shows them
// as text, in the host's encoding; the program gets the bytes as they are.
TEST_F(InterpreterTest, TheEchoOfABatchLineIsShownVisibly) {
  // The literal is split because a hex escape takes every hex digit that follows: "1" and "B"
  // would otherwise be drawn into the bytes before them.
  const std::string typed =
      "A\x1b[2J\xc2\x9b"
      "1m\xe2\x80\xae"
      "B";
  WriteFile(work() / "HOSTILE.BAT", "rec " + typed + "\r\n");
  std::ostringstream out;
  Interpreter interpreter(out, Places());
  EXPECT_EQ(interpreter.RunLine("hostile"), 0);
  EXPECT_EQ(ReadRecord(record()), std::vector<std::string>{"rec[" + typed + "]"});
  // On a UTF-8 host the two CSI bytes and the override are each shown as escapes. On other hosts
  // each byte is judged alone: 0xC2, 0xE2 and 0xAE stay as they are, and only 0x9B and 0x80 are
  // spelled out.
  const std::string shown = host::HostUsesUtf8() ? "rec A^[[2J\\xc2\\x9b1m\\u202eB"
                                                 : "rec A^[[2J\xc2\\x9b1m\xe2\\x80\xae"
                                                   "B";
  EXPECT_EQ(out.str(), Echo(shown));
  EXPECT_EQ(out.str().find_first_of("\x1b\x9b"), std::string::npos);
  EXPECT_EQ(out.str().find("\xe2\x80\xae"), std::string::npos);
}

// Has no field for the output, which this table's test leaves unchecked; "lastbad", for one,
// writes echoes and a bad command message.
struct BatchCase {
  const char* name;
  std::string line;
  std::vector<std::string> ran;
  int status = 0;
};

// The arguments x and y of "args" reach no program: %1 and %PATH% are passed on literally. In
// "break" the second program dies by the interrupt, so "rec b" is skipped and 130 is returned.
const std::vector<BatchCase> kBatchCases = {
    {"StatusOfLastLine", "lastbad", {"rec"}, kStatusNotRun},
    {"NamedBatchReplacesTheRunningOne", "chain", {"rec[a]", "rec[b]"}},
    {"EndMarkAndAnyLineEnd", "endmark.bat", {"rec[a]", "rec[b]"}},
    {"NoParameterExpansion", "args x y", {"rec[%1][$1][%PATH%]"}},
    {"BreakEndsTheBatch", "break", {"rec[a]"}, 128 + 2},
    {"EmptyBatch", "empty", {}, 0},
};

void PrintTo(const BatchCase& c, std::ostream* os) {
  *os << c.name;
}

class InterpreterBatchTest : public InterpreterTest,
                             public ::testing::WithParamInterface<BatchCase> {};

TEST_P(InterpreterBatchTest, RunsItsLines) {
  const BatchCase& c = GetParam();
  std::ostringstream out;
  Interpreter interpreter(out, Places());
  EXPECT_EQ(interpreter.RunLine(c.line), c.status);
  EXPECT_EQ(ReadRecord(record()), c.ran);
}

INSTANTIATE_TEST_SUITE_P(Batches, InterpreterBatchTest, ::testing::ValuesIn(kBatchCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(InterpreterTest, ChildInheritsFolderAndEnvironment) {
  RecordingProgram where("where");
  where.recordFolder = true;
  where.recordVariable = "VARLISK_PROBE";
  WriteRecordingProgram(work() / "where", where, record());
  // The value holds a blank, a semicolon and a dollar sign, so any splitting or expansion on the
  // way to the child would change the record.
  setenv("VARLISK_PROBE", "a b;$c", 1);
  std::ostringstream out;
  Interpreter interpreter(out, Places());
  EXPECT_EQ(interpreter.RunLine("where"), 0);
  unsetenv("VARLISK_PROBE");
  EXPECT_EQ(ReadRecord(record()),
            (std::vector<std::string>{"where{" + work().string() + "}<a b;$c>"}));
}

struct ArgumentsCase {
  const char* name;
  std::vector<std::string> arguments;
  std::vector<std::string> ran;
  int status;
  bool usage;
};

// Several arguments after the switch make one line, so "rec", "a", "b" gives the same record as
// "rec a  b" in one piece. Without /C or /c nothing runs and a usage text is expected.
const std::vector<ArgumentsCase> kArgumentsCases = {
    {"SlashCAndOneLine", {"/C", "rec a  b"}, {"rec[a][b]"}, 0, false},
    {"LowerCaseSwitch", {"/c", "rec"}, {"rec"}, 0, false},
    {"LineInSeveralArguments", {"/C", "rec", "a", "b"}, {"rec[a][b]"}, 0, false},
    {"NoSwitch", {"rec"}, {}, kStatusNotRun, true},
    {"NoArguments", {}, {}, kStatusNotRun, true},
};

void PrintTo(const ArgumentsCase& c, std::ostream* os) {
  *os << c.name;
}

class InterpreterArgumentsTest : public InterpreterTest,
                                 public ::testing::WithParamInterface<ArgumentsCase> {};

TEST_P(InterpreterArgumentsTest, TakesSlashCAndTheLine) {
  const ArgumentsCase& c = GetParam();
  std::ostringstream out, err;
  // No lookup places are passed here; the tree is reachable because SetUp made work() the current
  // folder.
  EXPECT_EQ(RunInterpreter(c.arguments, out, err), c.status);
  EXPECT_EQ(ReadRecord(record()), c.ran);
  // Checks only whether something was written to the error stream, not its wording.
  EXPECT_EQ(!err.str().empty(), c.usage);
}

INSTANTIATE_TEST_SUITE_P(Arguments, InterpreterArgumentsTest, ::testing::ValuesIn(kArgumentsCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace varlisk::command
