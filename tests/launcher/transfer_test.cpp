// Real transfers: the installed launcher and its JMODEM stand-in (ZMODEM through lrzsz) over a
// socat null-modem pair, with lrzsz at the far end; and what the stand-in refuses to do with the
// texts it is given, the port text of the settings file above all.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <ostream>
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
using testing::ChildLaunch;
using testing::ReadWholeFile;
using testing::WriteFile;

// Generous: under the sanitizers a launcher start and a ZMODEM handshake each take a while.
constexpr double kRunSeconds = 60;

class InstalledTransfer : public ::testing::Test {
 protected:
  void SetUp() override {
    bin_ = testing::InstallBesideHostPrograms({"socat", "sz", "rz", "cmake"}, dir());
    ASSERT_FALSE(bin_.empty());
    for (const char* folder : {"work", "work/UP", "work/IN", "far"})
      fs::create_directory(dir() / folder);
  }
  const fs::path& dir() const { return folder_.path(); }
  fs::path work() const { return dir() / "work"; }

  // The installed launcher in work/ with these settings and keys, port 1 on the local end.
  int RunLauncher(const std::string& settings, const std::string& keys,
                  const testing::NullModem& line) {
    WriteFile(work() / "VARLISK.DAT", settings);
    WriteFile(dir() / "keys", keys);
    const char* path = std::getenv("PATH");
    return testing::RunToEnd(
        {.arguments = {(bin_ / "varlisk").string()},
         .folder = work(),
         .input = dir() / "keys",
         .output = dir() / "screen",
         .errors = dir() / "launcher.err",
         .environment = {{"PATH", bin_.string() + ":" + (path ? path : "/usr/bin:/bin")},
                         {"COMSPEC", std::nullopt},
                         {"VARLISK_COM1", line.local().string()},
                         {"VARLISK_COM2", "none"}}},
        kRunSeconds);
  }
  std::string Errors() const {
    return ReadWholeFile(dir() / "launcher.err") + ReadWholeFile(dir() / "far.err");
  }

  testing::TempFolder folder_;
  fs::path bin_;
};

struct SendCase {
  const char* label;
  const char* uploadPath;
  const char* typedName;
  const char* fileOnDisk;  // under work/
  const char* nameAtFarEnd;
};
// Test lists show a case by its label.
void PrintTo(const SendCase& c, std::ostream* out) {
  *out << c.label;
}

class SendThroughLrzsz : public InstalledTransfer,
                         public ::testing::WithParamInterface<SendCase> {};

TEST_P(SendThroughLrzsz, TheFileArrivesWholeAtTheFarEnd) {
  const SendCase& c = GetParam();
  testing::NullModem line(dir(), "com1", "far-end");
  ASSERT_TRUE(line.ok());
  const std::string bytes = testing::TransferPattern(150000, 1);
  WriteFile(work() / c.fileOnDisk, bytes);
  testing::Child farEnd({.arguments = {"rz", "--binary", "--keep-uppercase"},
                         .folder = dir() / "far",
                         .input = line.far(),
                         .output = line.far(),
                         .errors = dir() / "far.err"});

  const std::string settings =
      std::string("1\r\n57600\r\nIN\\\r\n") + c.uploadPath + "\r\nFALSE\r\n";
  EXPECT_EQ(RunLauncher(settings, std::string("1") + c.typedName + "\r", line), 0) << Errors();
  // The far rz ends by itself: the sender's closing "OO" is not lost on the line.
  EXPECT_EQ(farEnd.Wait(kRunSeconds), 0) << Errors();
  EXPECT_TRUE(ReadWholeFile(dir() / "far" / c.nameAtFarEnd) == bytes) << Errors();
  EXPECT_NE(ReadWholeFile(dir() / "launcher.err")
                .find(std::string("\nvarlisk: sent ") + c.uploadPath + c.typedName + "\n"),
            std::string::npos)
      << Errors();
}

INSTANTIATE_TEST_SUITE_P(
    Names, SendThroughLrzsz,
    ::testing::Values(SendCase{"FromTheUploadFolder", "UP\\", "A.BIN", "UP/A.BIN", "A.BIN"},
                      // Without an upload path a name that looks like an option is still a name.
                      SendCase{"NameLikeAnOption", "", "-x", "-x", "-x"}),
    [](const ::testing::TestParamInfo<SendCase>& info) { return info.param.label; });

TEST_F(InstalledTransfer, ABatchOfTwoIsReceivedIntoTheDownloadFolder) {
  testing::NullModem line(dir(), "com1", "far-end");
  ASSERT_TRUE(line.ok());
  const std::string one = testing::TransferPattern(70000, 2);
  const std::string two = testing::TransferPattern(1, 3);
  WriteFile(dir() / "far" / "ONE.BIN", one);
  WriteFile(dir() / "far" / "TWO.BIN", two);
  // The far end offers one file per receive the batch runs. Through socat's pipes, so that sz's
  // flush of the line as it ends cannot discard its own last bytes.
  testing::Child farEnd({.arguments = {"sh", "-c",
                                       "for f in ONE.BIN TWO.BIN; do socat OPEN:\"$1\",raw,echo=0 "
                                       "EXEC:\"sz --binary $f\"; done",
                                       "far-end", line.far().string()},
                         .folder = dir() / "far",
                         .errors = dir() / "far.err"});

  EXPECT_EQ(
      RunLauncher("1\r\n57600\r\nIN\\\r\nUP\\\r\nFALSE\r\n", "2ONE.BIN\r1\rTWO.BIN\r2\r", line), 0)
      << Errors();
  EXPECT_EQ(farEnd.Wait(kRunSeconds), 0) << Errors();
  EXPECT_EQ(ReadWholeFile(work() / "VARGET.BAT"),
            "JMODEM R1 IN\\ONE.BIN\r\nJMODEM R1 IN\\TWO.BIN\r\n");
  EXPECT_EQ(ReadWholeFile(work() / "IN" / "ONE.BIN"), one) << Errors();
  EXPECT_EQ(ReadWholeFile(work() / "IN" / "TWO.BIN"), two) << Errors();
}

// What the adapter said of each file is still there once the terminal is back: among the
// launcher's notes after exit, one plain line each, also for the file that was refused.
TEST_F(InstalledTransfer, TheNotesAfterABatchOfThreeNameEveryOutcome) {
  testing::NullModem line(dir(), "com1", "far-end");
  ASSERT_TRUE(line.ok());
  const std::string one = testing::TransferPattern(20000, 7);
  const std::string three = testing::TransferPattern(3000, 8);
  WriteFile(dir() / "far" / "ONE.BIN", one);
  WriteFile(dir() / "far" / "TWO.BIN", "the far end's");
  WriteFile(dir() / "far" / "THREE.BIN", three);
  // Already there: the far end's TWO.BIN is refused, the one there stays.
  WriteFile(work() / "IN" / "TWO.BIN", "the user's own");
  testing::Child farEnd({.arguments = {"sh", "-c",
                                       "for f in ONE.BIN TWO.BIN THREE.BIN; do socat "
                                       "OPEN:\"$1\",raw,echo=0 EXEC:\"sz --binary $f\"; done",
                                       "far-end", line.far().string()},
                         .folder = dir() / "far",
                         .errors = dir() / "far.err"});

  EXPECT_EQ(RunLauncher("1\r\n57600\r\nIN\\\r\nUP\\\r\nFALSE\r\n",
                        "2ONE.BIN\r1\rTWO.BIN\r1\rTHREE.BIN\r2\r", line),
            0)
      << Errors();
  farEnd.Wait(kRunSeconds);
  EXPECT_EQ(ReadWholeFile(work() / "IN" / "ONE.BIN"), one) << Errors();
  EXPECT_EQ(ReadWholeFile(work() / "IN" / "TWO.BIN"), "the user's own") << Errors();
  EXPECT_EQ(ReadWholeFile(work() / "IN" / "THREE.BIN"), three) << Errors();
  // The launcher's own lines, not the adapter's ("JMODEM: ...") on the same standard error.
  std::vector<std::string> notes;
  std::istringstream errors(ReadWholeFile(dir() / "launcher.err"));
  for (std::string note; std::getline(errors, note);) {
    if (note.rfind("varlisk: ", 0) == 0) notes.push_back(note);
  }
  EXPECT_EQ(notes, (std::vector<std::string>{
                       "varlisk: received IN\\ONE.BIN",
                       "varlisk: refused \"TWO.BIN\": IN\\TWO.BIN is there already and stays as "
                       "it is",
                       "varlisk: nothing received for IN\\TWO.BIN",
                       "varlisk: received IN\\THREE.BIN",
                   }))
      << Errors();
}

// The far end sends the whole batch in one session, an extra file among it: the first line
// keeps both names asked for, the second finds its file there, the extra is refused.
TEST_F(InstalledTransfer, ABatchSentInOneSessionKeepsOnlyTheNamesAskedFor) {
  testing::NullModem line(dir(), "com1", "far-end");
  ASSERT_TRUE(line.ok());
  const std::string one = testing::TransferPattern(70000, 5);
  const std::string two = testing::TransferPattern(3000, 6);
  WriteFile(dir() / "far" / "ONE.BIN", one);
  WriteFile(dir() / "far" / "TWO.BIN", two);
  WriteFile(dir() / "far" / "JMODEM.BAT", "@echo the far end's\r\n");
  testing::Child farEnd({.arguments = {"sz", "--binary", "ONE.BIN", "JMODEM.BAT", "TWO.BIN"},
                         .folder = dir() / "far",
                         .input = line.far(),
                         .output = line.far(),
                         .errors = dir() / "far.err"});

  EXPECT_EQ(RunLauncher("1\r\n57600\r\n\r\nUP\\\r\nFALSE\r\n", "2one.bin\r1\rTWO.BIN\r2\r", line),
            0)
      << Errors();
  EXPECT_EQ(farEnd.Wait(kRunSeconds), 0) << Errors();
  EXPECT_EQ(ReadWholeFile(work() / "one.bin"), one) << Errors();
  EXPECT_EQ(ReadWholeFile(work() / "TWO.BIN"), two) << Errors();
  EXPECT_FALSE(fs::exists(work() / "JMODEM.BAT"));
  const std::string messages = ReadWholeFile(dir() / "launcher.err");
  EXPECT_NE(messages.find("refused \"JMODEM.BAT\": not a name asked for"), std::string::npos)
      << Errors();
  EXPECT_NE(messages.find("TWO.BIN already received"), std::string::npos) << Errors();
}

TEST_F(InstalledTransfer, APortTextWithShellWordsRunsNothing) {
  testing::NullModem line(dir(), "com1", "far-end");
  ASSERT_TRUE(line.ok());
  WriteFile(work() / "UP" / "A.BIN", "data");
  // Line 1 is used verbatim in the command line; port 1 is opened all the same.
  EXPECT_EQ(
      RunLauncher("1};touch${IFS}x;:\r\n57600\r\nIN\\\r\nUP\\\r\nFALSE\r\n", "1A.BIN\r", line), 0);
  EXPECT_NE(Errors().find("JMODEM: the port is 1, 2, 3 or 4, not \"1};touch${IFS}x;:\""),
            std::string::npos)
      << Errors();
  EXPECT_FALSE(fs::exists(work() / "x"));
  EXPECT_FALSE(fs::exists(dir() / "x"));
}

// The stand-in on its own: each refusal says what is wrong, runs no transfer and ends with 2.
struct RefusalCase {
  const char* label;
  std::vector<std::string> arguments;
  const char* device;  // VARLISK_COM1
  const char* message;
};
void PrintTo(const RefusalCase& c, std::ostream* out) {
  *out << c.label;
}

class AdapterRefuses : public InstalledTransfer,
                       public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(AdapterRefuses, WithAMessageAndNothingRun) {
  const RefusalCase& c = GetParam();
  std::vector<std::string> arguments = {(bin_ / "JMODEM").string()};
  arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
  WriteFile(work() / "UP" / "A.BIN", "data");
  const int status = testing::RunToEnd({.arguments = arguments,
                                        .folder = work(),
                                        .errors = dir() / "launcher.err",
                                        .environment = {{"VARLISK_COM1", c.device}}},
                                       kRunSeconds);
  EXPECT_EQ(status, 2);
  EXPECT_NE(Errors().find(c.message), std::string::npos) << Errors();
  EXPECT_FALSE(fs::exists(work() / "x"));
}

INSTANTIATE_TEST_SUITE_P(
    Texts, AdapterRefuses,
    ::testing::Values(
        RefusalCase{"ShellWordsInThePort",
                    {"S1};touch${IFS}x;:", "UP\\A.BIN"},
                    "/dev/null",
                    "the port is 1, 2, 3 or 4, not \"1};touch${IFS}x;:\""},
        RefusalCase{"CommandSubstitutionInThePort",
                    {"R$(touch x)", "IN\\A.BIN"},
                    "/dev/null",
                    "not \"$(touch x)\""},
        RefusalCase{"PortFive", {"S5", "UP\\A.BIN"}, "/dev/null", "not \"5\""},
        RefusalCase{"NoPort", {"S", "UP\\A.BIN"}, "/dev/null", "not \"\""},
        RefusalCase{
            "NoDirection", {"1", "UP\\A.BIN"}, "/dev/null", "S<port> or R<port>, not \"1\""},
        // A blank in the name or the port splits the command line into more words.
        RefusalCase{"ThreeWords",
                    {"S1", "UP\\A", "B.BIN"},
                    "/dev/null",
                    "a name with blanks cannot be sent: type one name (\"UP\\A B.BIN\" was given)"},
        RefusalCase{
            "NoNameTyped", {"S1"}, "/dev/null", "no file name was typed: nothing can be sent"},
        RefusalCase{"OnlyTheUploadPath",
                    {"S1", "UP\\"},
                    "/dev/null",
                    "no file name in \"UP\\\": nothing to send"},
        RefusalCase{
            "NoSuchFile", {"S1", "UP\\NONE.BIN"}, "/dev/null", "no file \"UP\\NONE.BIN\" to send"},
        RefusalCase{"NoSuchFolder",
                    {"R1", "GONE\\A.BIN"},
                    "/dev/null",
                    "no folder \"GONE\" to receive into"},
        RefusalCase{"PortWithoutDevice", {"S1", "UP\\A.BIN"}, "none", "port 1 has no device"},
        RefusalCase{"MissingDevice",
                    {"S1", "UP\\A.BIN"},
                    "/nonexistent/tty",
                    "no device \"/nonexistent/tty\" for port 1"}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) { return info.param.label; });

}  // namespace
}  // namespace varlisk
