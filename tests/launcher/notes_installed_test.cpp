// The notes the installed launcher leaves on standard error once it has ended, for what went
// wrong where the screen said nothing: the fix it names for a settings file with LF line ends
// works as written, a close of VARGET.BAT that fails and an interpreter that fails say so in
// words naming the file or the program.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/process/host_programs.h"
#include "tests/support/process/installed_program_test.h"
#include "tests/support/process/recording_program.h"
#include "tests/support/terminal/tmux_pane.h"

namespace varlisk {
namespace {

namespace fs = std::filesystem;
using testing::ReadWholeFile;
using testing::WriteFile;

constexpr double kRunSeconds = 60;
constexpr char kSettings[] = "1\r\n57600\r\nIN\\\r\nUP\\\r\nFALSE\r\n";

class InstalledNotes : public ::testing::Test {
 protected:
  void SetUp() override {
    bin_ = testing::InstallBesideHostPrograms({"cmake", "socat", "strace"}, dir());
    ASSERT_FALSE(bin_.empty());
    for (const char* folder : {"work", "work/UP", "work/IN"}) fs::create_directory(dir() / folder);
    // A port that opens, so that no note about it stands among the ones looked at.
    line_ = std::make_unique<testing::NullModem>(dir(), "com1", "far-end");
    ASSERT_TRUE(line_->ok());
  }
  const fs::path& dir() const { return folder_.path(); }
  fs::path work() const { return dir() / "work"; }

  // The installed launcher in work/ with these keys; in front of it, a program that runs it
  // (strace). Its standard error is kept.
  int RunLauncher(const std::string& keys, testing::EnvironmentChanges environment = {},
                  std::vector<std::string> arguments = {}) {
    WriteFile(dir() / "keys", keys);
    fs::remove(dir() / "launcher.err");
    arguments.push_back((bin_ / "varlisk").string());
    const char* path = std::getenv("PATH");
    environment.emplace("PATH", bin_.string() + ":" + (path ? path : "/usr/bin:/bin"));
    environment.emplace("COMSPEC", std::nullopt);
    environment.emplace("VARLISK_COM1", line_->local().string());
    environment.emplace("VARLISK_COM2", "none");
    return testing::RunToEnd({.arguments = arguments,
                              .folder = work(),
                              .input = dir() / "keys",
                              .output = dir() / "screen",
                              .errors = dir() / "launcher.err",
                              .environment = environment},
                             kRunSeconds);
  }
  // The launcher's own notes, not what its children said on the same standard error.
  std::vector<std::string> Notes() const {
    std::vector<std::string> notes;
    std::istringstream errors(ReadWholeFile(dir() / "launcher.err"));
    for (std::string note; std::getline(errors, note);) {
      if (note.rfind("varlisk: ", 0) == 0) notes.push_back(note);
    }
    return notes;
  }
  std::string Errors() const { return ReadWholeFile(dir() / "launcher.err"); }

  testing::TempFolder folder_;
  fs::path bin_;
  std::unique_ptr<testing::NullModem> line_;
};

// The note names a command; run as written in the folder, it makes the file one that is read
// line by line, with every value as it was.
TEST_F(InstalledNotes, TheFixNamedForLfLineEndsWorksAsWritten) {
  struct Case {
    const char* written;
    const char* fixed;
  };
  const Case cases[] = {
      {"1\n57600\nIN\\\nUP\\\nFALSE\n", kSettings},
      // Some lines with CR LF already keep one CR; a last line without a line end ends with CR.
      {"1\n57600\r\nIN\\\nUP\\\r\nFALSE", "1\r\n57600\r\nIN\\\r\nUP\\\r\nFALSE\r"},
  };
  for (const Case& c : cases) {
    WriteFile(work() / "VARLISK.DAT", c.written);
    EXPECT_EQ(RunLauncher("3"), 0) << Errors();
    const std::vector<std::string> notes = Notes();
    ASSERT_EQ(notes.size(), 1u) << Errors();
    EXPECT_NE(notes[0].find("has lines ended by LF alone"), std::string::npos) << notes[0];
    const size_t start = notes[0].find('`');
    const size_t end = notes[0].rfind('`');
    ASSERT_LT(start, end) << notes[0];
    const std::string fix = notes[0].substr(start + 1, end - start - 1);
    EXPECT_EQ(testing::RunToEnd({.arguments = {"sh", "-c", fix}, .folder = work()}, kRunSeconds), 0)
        << fix;
    EXPECT_EQ(ReadWholeFile(work() / "VARLISK.DAT"), c.fixed) << fix;
    EXPECT_EQ(RunLauncher("3"), 0) << Errors();
    EXPECT_EQ(Notes(), std::vector<std::string>{}) << Errors();
  }
}

// The close after the batch file's first line fails (the create's own close comes first): the
// note names VARGET.BAT, the folder and what failed, not just the DOS words.
TEST_F(InstalledNotes, AFailingCloseOfTheBatchFileIsNamed) {
  WriteFile(work() / "VARLISK.DAT", kSettings);
  const std::string batchFile = (work() / "VARGET.BAT").string();
  // A sanitizer build's leak check cannot run under a tracer.
  const char* sanitizer = std::getenv("ASAN_OPTIONS");
  const std::string noLeakCheck = std::string(sanitizer ? sanitizer : "") + ":detect_leaks=0";
  EXPECT_EQ(RunLauncher("2A.BIN\r2\r", {{"ASAN_OPTIONS", noLeakCheck}},
                        {"strace", "-f", "-o", "/dev/null", "-P", batchFile, "-e", "trace=close",
                         "-e", "inject=close:error=EIO:when=2"}),
            0)
      << Errors();
  EXPECT_EQ(Notes(), std::vector<std::string>{"varlisk: VARGET.BAT in " + work().string() +
                                              " could not be closed (Device I/O error): the disk "
                                              "did not keep its last line; nothing was run; check "
                                              "the disk and its free space, then start again"})
      << Errors();
}

// The interpreter ran and ended badly, and no JMODEM said a word: the note names it, how it
// ended and that nothing may have been transferred. The exit code stays 0. When JMODEM did say
// something, that is the note instead.
TEST_F(InstalledNotes, AnInterpreterThatFailsIsNamed) {
  WriteFile(work() / "VARLISK.DAT", kSettings);
  WriteFile(work() / "UP" / "A.BIN", "data");
  testing::WriteScript(dir() / "killed", "kill -KILL $$\n");
  testing::WriteScript(dir() / "three", "exit 3\n");
  struct Case {
    const char* label;
    std::string typed;
    testing::EnvironmentChanges environment;
    std::string note;
  };
  const std::string after =
      " after \"JMODEM S1 UP\\A.BIN\" and no JMODEM said what it did; "
      "nothing may have been transferred";
  const Case cases[] = {
      {"False",
       "A.BIN",
       {{"COMSPEC", "/bin/false"}},
       "varlisk: the command interpreter (COMSPEC=/bin/false) ended with status 1" + after},
      {"Status3",
       "A.BIN",
       {{"COMSPEC", (dir() / "three").string()}},
       "varlisk: the command interpreter (COMSPEC=" + (dir() / "three").string() +
           ") ended with status 3" + after},
      {"Killed",
       "A.BIN",
       {{"COMSPEC", (dir() / "killed").string()}},
       "varlisk: the command interpreter (COMSPEC=" + (dir() / "killed").string() +
           ") was ended by a signal" + after},
      // varlisk-command beside the launcher, no JMODEM on PATH: "Bad command or file name".
      {"NoJmodem",
       "A.BIN",
       {{"PATH", "/usr/bin:/bin"}},
       "varlisk: the command interpreter (varlisk-command) ended with status 1" + after},
      {"JmodemSaysWhy", "NONE.BIN", {}, "varlisk: no file \"UP\\NONE.BIN\" to send"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RunLauncher("1" + c.typed + "\r", c.environment), 0) << c.label << Errors();
    EXPECT_EQ(Notes(), std::vector<std::string>{c.note}) << c.label << Errors();
  }
}

}  // namespace
}  // namespace varlisk
