// The installed JMODEM adapter on one end of a socat null modem, plain lrzsz at the other: what a
// far end sends lands only where and as the user asked, its names never reach the terminal as
// commands, a batch ends as the far end's batch ends, and the line's last bytes are not lost.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/process/host_programs.h"
#include "tests/support/process/installed_program_test.h"
#include "tests/support/process/recording_program.h"
#include "tests/support/serial/recorded_null_modem.h"
#include "tests/support/terminal/tmux_pane.h"

namespace varlisk {
namespace {

namespace fs = std::filesystem;
using testing::ReadWholeFile;
using testing::WriteFile;

// Generous: under load and the sanitizers a ZMODEM session takes a while to get going.
constexpr double kRunSeconds = 90;

using testing::RecordedNullModem;

class AdapterOnALine : public ::testing::Test {
 protected:
  void SetUp() override {
    bin_ = testing::InstallBesideHostPrograms({"socat", "sz", "rz", "cmake"}, dir());
    ASSERT_FALSE(bin_.empty());
    for (const char* folder : {"work", "work/IN", "work/upload", "far"}) {
      fs::create_directories(dir() / folder);
    }
    line_ = std::make_unique<RecordedNullModem>(dir());
    ASSERT_TRUE(line_->ok());
  }
  const fs::path& dir() const { return folder_.path(); }
  fs::path work() const { return dir() / "work"; }
  testing::EnvironmentChanges Environment() const {
    const char* path = std::getenv("PATH");
    return {{"PATH", bin_.string() + ":" + (path ? path : "/usr/bin:/bin")},
            {"VARLISK_COM1", line_->local().string()}};
  }
  // The installed interpreter runs VARGET.BAT with these lines in work/, as the launcher has it.
  int RunBatch(const std::vector<std::string>& lines) {
    std::string batch;
    for (const std::string& line : lines) batch += line + "\r\n";
    WriteFile(work() / "VARGET.BAT", batch);
    return testing::RunToEnd(
        {.arguments = {(bin_ / "varlisk-command").string(), "/C", "VARGET.BAT"},
         .folder = work(),
         .output = dir() / "interpreter.out",
         .errors = dir() / "jmodem.err",
         .environment = Environment()},
        kRunSeconds);
  }
  int RunAdapter(const std::vector<std::string>& arguments) {
    std::vector<std::string> all = {(bin_ / "JMODEM").string()};
    all.insert(all.end(), arguments.begin(), arguments.end());
    return testing::RunToEnd({.arguments = all,
                              .folder = work(),
                              .errors = dir() / "jmodem.err",
                              .environment = Environment()},
                             kRunSeconds);
  }
  // Plain sz at the far end, on the far end's pty, in far/ (or the folder given).
  std::unique_ptr<testing::Child> FarSends(const std::vector<std::string>& names,
                                           const fs::path& folder = {}) {
    std::vector<std::string> arguments = {"sz", "--binary"};
    arguments.insert(arguments.end(), names.begin(), names.end());
    return std::make_unique<testing::Child>(
        testing::ChildLaunch{.arguments = arguments,
                             .folder = folder.empty() ? dir() / "far" : folder,
                             .input = line_->far(),
                             .output = line_->far(),
                             .errors = dir() / "far.err"});
  }
  // Plain rz at the far end, on the far end's pty, in far/.
  std::unique_ptr<testing::Child> FarReceives(const std::vector<std::string>& options = {}) {
    std::vector<std::string> arguments = {"rz", "--binary"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    return std::make_unique<testing::Child>(testing::ChildLaunch{.arguments = arguments,
                                                                 .folder = dir() / "far",
                                                                 .input = line_->far(),
                                                                 .output = line_->far(),
                                                                 .errors = dir() / "far.err"});
  }
  std::string Messages() const { return ReadWholeFile(dir() / "jmodem.err"); }
  std::string Report() const {
    return "adapter: " + Messages() + "\nfar end: " + ReadWholeFile(dir() / "far.err");
  }
  // Nothing of the private receive folder is left.
  bool NoPrivateFolderLeft(const fs::path& folder) const {
    for (const auto& entry : fs::directory_iterator(folder)) {
      if (entry.path().filename().string().rfind(".JMODEM", 0) == 0) return false;
    }
    return true;
  }

  testing::TempFolder folder_;
  fs::path bin_;
  std::unique_ptr<RecordedNullModem> line_;
};

struct ReceiveCase {
  const char* label;
  const char* downloadPath;  // as in VARLISK.DAT; below work/
  std::vector<std::string> typed;
  std::vector<std::string> farFiles;  // sent in one ZMODEM batch, each holding its own name
  std::vector<std::pair<std::string, std::string>> kept;  // name under work/ -> content
  std::vector<std::string> absent;                        // names under work/
  std::vector<std::string> messages;
};
void PrintTo(const ReceiveCase& c, std::ostream* out) {
  *out << c.label;
}

class WhatAReceiveKeeps : public AdapterOnALine,
                          public ::testing::WithParamInterface<ReceiveCase> {};

TEST_P(WhatAReceiveKeeps, OnlyTheNamesAskedFor) {
  const ReceiveCase& c = GetParam();
  for (const std::string& name : c.farFiles) {
    WriteFile(dir() / "far" / name, name == "JMODEM.BAT" ? "@bash -c touch${IFS}PWNED\r\n" : name);
    fs::permissions(dir() / "far" / name, fs::perms::owner_all | fs::perms::group_read |
                                              fs::perms::group_exec | fs::perms::others_read |
                                              fs::perms::others_exec);
  }
  auto farEnd = FarSends(c.farFiles);
  std::vector<std::string> lines;
  for (const std::string& name : c.typed)
    lines.push_back("JMODEM R1 " + std::string(c.downloadPath) + name);
  // A batch of lines as the launcher writes it, and the interpreter that runs it.
  lines.push_back("JMODEM R1 " + std::string(c.downloadPath) + "NEXT.RUN");
  RunBatch(std::vector<std::string>(lines.begin(), lines.end() - 1));
  EXPECT_EQ(farEnd->Wait(kRunSeconds), 0) << Report();

  const std::string messages = Messages();
  for (const auto& [name, content] : c.kept) {
    EXPECT_EQ(ReadWholeFile(work() / name), content) << name << "\n" << Report();
    struct stat found {};
    ASSERT_EQ(stat((work() / name).c_str(), &found), 0) << name;
    EXPECT_EQ(found.st_mode & 0111, 0u) << name << " kept a run bit";
  }
  for (const std::string& name : c.absent) {
    EXPECT_FALSE(fs::exists(work() / name)) << name << "\n" << Report();
  }
  for (const std::string& message : c.messages) {
    EXPECT_NE(messages.find(message), std::string::npos) << message << "\n" << Report();
  }
  // Nothing from the far end reaches the terminal as a control sequence.
  EXPECT_EQ(messages.find('\x1b'), std::string::npos) << Report();
  EXPECT_EQ(messages.find('\a'), std::string::npos) << Report();
  EXPECT_FALSE(fs::exists(work() / "PWNED"));
  EXPECT_TRUE(NoPrivateFolderLeft(work())) << Report();
  EXPECT_TRUE(NoPrivateFolderLeft(work() / "IN")) << Report();
  // The interpreter still runs what it ran before: no received file took a program's name.
  EXPECT_EQ(ReadWholeFile(dir() / "interpreter.out").find("PWNED"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    FarEnds, WhatAReceiveKeeps,
    ::testing::Values(
        ReceiveCase{"ExtrasBesideTheAskedFile",
                    "IN\\",
                    {"ASKED.ZIP"},
                    {"ASKED.ZIP", "EXTRA1.EXE", "EXTRA2.BAT"},
                    {{"IN/ASKED.ZIP", "ASKED.ZIP"}},
                    {"IN/EXTRA1.EXE", "IN/EXTRA2.BAT"},
                    {"received IN\\ASKED.ZIP", "refused \"EXTRA1.EXE\": not a name asked for",
                     "refused \"EXTRA2.BAT\": not a name asked for"}},
        // With an empty download path the batch file's program would be found first.
        ReceiveCase{"ABatchFileForTheInterpreter",
                    "",
                    {"A.ZIP", "B.ZIP"},
                    {"A.ZIP", "B.ZIP", "JMODEM.BAT"},
                    {{"A.ZIP", "A.ZIP"}, {"B.ZIP", "B.ZIP"}},
                    {"JMODEM.BAT", "jmodem.bat"},
                    {"refused \"JMODEM.BAT\": not a name asked for", "B.ZIP already received"}},
        ReceiveCase{"ALoneFileTakesTheLoneName",
                    "",
                    {"ONE.TXT"},
                    {"JMODEM.BAT"},
                    {{"ONE.TXT", "@bash -c touch${IFS}PWNED\r\n"}},
                    {"JMODEM.BAT"},
                    {"received \"JMODEM.BAT\", stored as ONE.TXT, the name asked for"}},
        ReceiveCase{"ANameWithTerminalCommands",
                    "IN\\",
                    {"E.TXT"},
                    {"E\x1b]2;PWNED\a\x1b[2J.TXT"},
                    {{"IN/E.TXT", "E\x1b]2;PWNED\a\x1b[2J.TXT"}},
                    {"IN/E\x1b]2;PWNED\a\x1b[2J.TXT"},
                    {"received \"E^[]2;PWNED^G^[[2J.TXT\", stored as IN\\E.TXT",
                     "Receiving: E^[]2;PWNED^G^[[2J.TXT"}},
        ReceiveCase{"TheTypedSpellingIgnoringCase",
                    "in\\",
                    {"Mixed.Zip"},
                    {"MIXED.ZIP", "mixed.zip"},
                    {{"IN/Mixed.Zip", "MIXED.ZIP"}},
                    {"IN/mixed.zip", "IN/MIXED.ZIP"},
                    {"refused \"mixed.zip\": a file of that name came already"}}),
    [](const ::testing::TestParamInfo<ReceiveCase>& info) { return info.param.label; });

TEST_F(AdapterOnALine, AnExistingFileIsNeverReplaced) {
  WriteFile(work() / "IN" / "keep.zip", "mine");
  WriteFile(dir() / "far" / "KEEP.ZIP", "theirs");
  auto farEnd = FarSends({"KEEP.ZIP"});
  EXPECT_EQ(RunAdapter({"R1", "IN\\KEEP.ZIP"}), 1) << Report();
  farEnd->Wait(kRunSeconds);
  EXPECT_EQ(ReadWholeFile(work() / "IN" / "keep.zip"), "mine");
  EXPECT_FALSE(fs::exists(work() / "IN" / "KEEP.ZIP"));
  EXPECT_NE(Messages().find("refused \"KEEP.ZIP\": IN\\KEEP.ZIP is there already"),
            std::string::npos)
      << Report();
}

// A name with folders in it (absolute, "..") is refused, and rz never looks the path up on the
// user's side: the far end is told the same whether or not it exists here.
TEST_F(AdapterOnALine, APathOutsideTheFolderGetsTheSameRefusalWhetherOrNotItExists) {
  WriteFile(work() / "VARLISK.DAT", "the user's settings");
  fs::create_directories(dir() / "far" / "a" / "b");
  fs::create_directories(work() / "IN" / "SUB");
  WriteFile(dir() / "far" / "VARLISK.DAT", "the far end's");
  struct Probe {
    const char* downloadPath;
    std::string sent;  // sz's name, from far/a/b
  };
  // From IN\ "../../VARLISK.DAT" is the user's file, from IN\SUB\ nothing; the absolute path
  // is the far end's own file, there on both sides.
  const std::vector<Probe> probes = {
      {"IN\\", "../../VARLISK.DAT"},
      {"IN\\SUB\\", "../../VARLISK.DAT"},
      {"IN\\", (dir() / "far" / "VARLISK.DAT").string()},
  };
  std::vector<std::string> farReports;
  for (const Probe& probe : probes) {
    fs::remove(dir() / "far.err");
    fs::remove(dir() / "jmodem.err");
    auto farEnd = FarSends({"--full-path", probe.sent}, dir() / "far" / "a" / "b");
    // One name typed: even a lone file is not kept when it came with folders.
    EXPECT_EQ(RunAdapter({"R1", std::string(probe.downloadPath) + "GOT.DAT"}), 1) << Report();
    EXPECT_EQ(farEnd->Wait(kRunSeconds), 0) << Report();
    farReports.push_back(ReadWholeFile(dir() / "far.err"));
    EXPECT_NE(
        Messages().find("refused \"" + probe.sent + "\": a name with folders in it is never kept"),
        std::string::npos)
        << Report();
    EXPECT_EQ(ReadWholeFile(work() / "VARLISK.DAT"), "the user's settings");
  }
  for (const std::string& report : farReports) {
    EXPECT_EQ(report.find("skipped"), std::string::npos) << report;
    EXPECT_NE(report.find("Transfer complete"), std::string::npos) << report;
  }
  EXPECT_FALSE(fs::exists(work() / "IN" / "GOT.DAT"));
  EXPECT_FALSE(fs::exists(work() / "IN" / "SUB" / "GOT.DAT"));
  EXPECT_FALSE(fs::exists(work() / "IN" / "VARLISK.DAT"));
}

// The far end sends the whole batch in one ZMODEM session: the first receive takes all three,
// the later lines find theirs there and end at once.
TEST_F(AdapterOnALine, ABatchSentInOneSessionEndsWithIt) {
  for (const char* name : {"FA", "FB", "FC"})
    WriteFile(dir() / "far" / name, std::string(name) + "!");
  auto farEnd = FarSends({"FA", "FB", "FC"});
  EXPECT_EQ(RunBatch({"JMODEM R1 IN\\FA", "JMODEM R1 IN\\FB", "JMODEM R1 IN\\FC"}), 0) << Report();
  EXPECT_EQ(farEnd->Wait(kRunSeconds), 0) << Report();
  for (const char* name : {"FA", "FB", "FC"}) {
    EXPECT_EQ(ReadWholeFile(work() / "IN" / name), std::string(name) + "!") << Report();
  }
  const std::string messages = Messages();
  EXPECT_NE(messages.find("received IN\\FB, asked for later in this batch"), std::string::npos)
      << Report();
  EXPECT_NE(messages.find("IN\\FB already received"), std::string::npos) << Report();
  EXPECT_NE(messages.find("IN\\FC already received"), std::string::npos) << Report();
  // Each line said what it did; no receive waited for a sender that never came.
  EXPECT_EQ(messages.find("sent nothing"), std::string::npos) << Report();
}

// A receive refused before rz starts while the far end is already sending: the far end is
// told to cancel, and ends instead of calling for a receiver that never answers. The refusal
// says what the user can do.
TEST_F(AdapterOnALine, AReceiveRefusedBeforeItStartsCancelsTheFarEnd) {
  struct Case {
    const char* label;
    std::vector<std::string> arguments;
    const char* message;
  };
  const Case cases[] = {
      {"NameWithBlanks",
       {"R1", "IN\\A", "B.BIN"},
       "a name with blanks cannot be received: type one name (\"IN\\A B.BIN\" was given)"},
      {"NoNameTyped", {"R1"}, "no file name was typed: nothing can be received"},
      {"OnlyTheDownloadPath", {"R1", "IN\\"}, "no file name in \"IN\\\": nothing to receive"},
      {"ReservedName", {"R1", "IN\\VARGET.BAT"}, "a received file is never named VARGET.BAT"},
      {"NoFolder", {"R1", "GONE\\A.BIN"}, "no folder \"GONE\" to receive into"},
  };
  WriteFile(dir() / "far" / "A.BIN", "data");
  for (const Case& c : cases) {
    fs::remove(dir() / "jmodem.err");
    const size_t sentBefore = line_->ToFar().size();
    const size_t heardBefore = line_->ToLocal().size();
    auto farEnd = FarSends({"A.BIN"});
    // The far end is sending: it calls for a receiver.
    ASSERT_TRUE(
        testing::WaitFor(kRunSeconds, [&] { return line_->ToLocal().size() > heardBefore; }))
        << c.label << Report();
    EXPECT_EQ(RunAdapter(c.arguments), 2) << c.label << Report();
    EXPECT_NE(Messages().find(c.message), std::string::npos) << c.label << Report();
    // The recording of the line may lag behind the adapter's end: the cancel is waited for.
    EXPECT_TRUE(testing::WaitFor(kRunSeconds,
                                 [&] {
                                   return line_->ToFar().find("\x18\x18\x18\x18\x18\x18\x18\x18",
                                                              sentBefore) != std::string::npos;
                                 }))
        << c.label << Report();
    const std::optional<int> farStatus = farEnd->Wait(kRunSeconds);
    ASSERT_TRUE(farStatus.has_value()) << c.label << Report();
    EXPECT_NE(*farStatus, 0) << c.label << Report();
  }
  EXPECT_FALSE(fs::exists(work() / "IN" / "A.BIN"));
}

TEST_F(AdapterOnALine, AReceiveThatGetsNothingGivesUp) {
  // The interpreter's own PATH would not matter: the line is simply quiet.
  EXPECT_EQ(RunAdapter({"R1", "IN\\NONE.ZIP"}), 1) << Report();
  EXPECT_NE(Messages().find("nothing received for IN\\NONE.ZIP: the far end sent nothing"),
            std::string::npos)
      << Report();
  EXPECT_TRUE(NoPrivateFolderLeft(work() / "IN"));
}

// sz's flush as it ends must not discard its closing "OO" from the line: the far rz then ends
// as soon as the file is whole instead of waiting for it.
TEST_F(AdapterOnALine, TheLastBytesOfASendCrossTheLine) {
  const std::string bytes = testing::TransferPattern(2 * 1024 * 1024, 8);
  fs::create_directories(work() / "UP");
  WriteFile(work() / "UP" / "BIG.BIN", bytes);
  auto farEnd = FarReceives({"--keep-uppercase"});
  EXPECT_EQ(RunAdapter({"S1", "UP\\BIG.BIN"}), 0) << Report();
  EXPECT_EQ(farEnd->Wait(kRunSeconds), 0) << Report();
  EXPECT_TRUE(ReadWholeFile(dir() / "far" / "BIG.BIN") == bytes) << Report();
  const std::string sent = line_->ToFar();
  ASSERT_GE(sent.size(), 2u);
  EXPECT_EQ(sent.substr(sent.size() - 2), "OO") << Report();
}

// The far rz dies during a send while the line stays up: the send ends once nothing moves for
// the quiet limit (0.7 s here), instead of waiting on sz.
TEST_F(AdapterOnALine, ASendToAFarEndThatDiedEnds) {
  fs::create_directories(work() / "UP");
  WriteFile(work() / "UP" / "BIG.BIN", testing::TransferPattern(4 * 1024 * 1024, 3));
  auto farEnd = FarReceives();
  testing::EnvironmentChanges environment = Environment();
  environment["VARLISK_JMODEM_QUIET_MS"] = "700";
  testing::Child adapter({.arguments = {(bin_ / "JMODEM").string(), "S1", "UP\\BIG.BIN"},
                          .folder = work(),
                          .errors = dir() / "jmodem.err",
                          .environment = environment});
  ASSERT_TRUE(testing::WaitFor(kRunSeconds, [&] { return line_->ToFar().size() > 20000; }))
      << Report();
  kill(farEnd->pid(), SIGKILL);
  EXPECT_EQ(adapter.Wait(kRunSeconds), 1) << Report();
  EXPECT_NE(Messages().find("\"UP\\BIG.BIN\" was not sent: "), std::string::npos) << Report();
}

// A port whose device will not be made raw is not used: the adapter says so, sends nothing on
// it and ends as a failed transfer, a receive and a send alike.
TEST_F(AdapterOnALine, ALineThatCannotBeMadeRawIsNotUsed) {
  fs::create_directories(work() / "UP");
  WriteFile(work() / "UP" / "A.BIN", "some bytes");
  struct Case {
    std::vector<std::string> arguments;
    std::string words;
  };
  const Case cases[] = {
      {{"R1", "IN\\A.BIN"}, "nothing received for IN\\A.BIN: the line could not be set up"},
      {{"S1", "UP\\A.BIN"}, "\"UP\\A.BIN\" was not sent: the line could not be set up"},
  };
  for (const Case& c : cases) {
    testing::EnvironmentChanges environment = Environment();
    environment["VARLISK_JMODEM_FAIL_RAW"] = "1";
    std::vector<std::string> all = {(bin_ / "JMODEM").string()};
    all.insert(all.end(), c.arguments.begin(), c.arguments.end());
    EXPECT_EQ(testing::RunToEnd({.arguments = all,
                                 .folder = work(),
                                 .errors = dir() / "jmodem.err",
                                 .environment = environment},
                                kRunSeconds),
              1)
        << Report();
    EXPECT_NE(Messages().find("JMODEM: " + c.words), std::string::npos) << Report();
  }
  EXPECT_EQ(line_->ToFar(), "");
  EXPECT_FALSE(fs::exists(work() / "IN" / "A.BIN"));
}

// As DOS finds them: the folder and the file of a send, the folder of a receive.
TEST_F(AdapterOnALine, FilesAndFoldersAreFoundIgnoringCase) {
  WriteFile(work() / "upload" / "hi.txt", "hello");
  auto farEnd = FarReceives();
  EXPECT_EQ(RunAdapter({"S1", "UPLOAD\\HI.TXT"}), 0) << Report();
  EXPECT_EQ(farEnd->Wait(kRunSeconds), 0) << Report();
  EXPECT_EQ(ReadWholeFile(dir() / "far" / "hi.txt"), "hello") << Report();

  WriteFile(dir() / "far" / "BACK.TXT", "back");
  auto sender = FarSends({"BACK.TXT"});
  EXPECT_EQ(RunAdapter({"R1", "in\\Back.Txt"}), 0) << Report();
  EXPECT_EQ(sender->Wait(kRunSeconds), 0) << Report();
  EXPECT_EQ(ReadWholeFile(work() / "IN" / "Back.Txt"), "back") << Report();
}

TEST_F(AdapterOnALine, TheLastBytesOfAReceiveCrossTheLine) {
  const std::string bytes = testing::TransferPattern(512 * 1024, 9);
  WriteFile(dir() / "far" / "BIG.BIN", bytes);
  auto farEnd = FarSends({"BIG.BIN"});
  EXPECT_EQ(RunAdapter({"R1", "in\\big.bin"}), 0) << Report();
  EXPECT_EQ(farEnd->Wait(kRunSeconds), 0) << Report();
  EXPECT_TRUE(ReadWholeFile(work() / "IN" / "big.bin") == bytes) << Report();
  EXPECT_NE(ReadWholeFile(dir() / "far.err").find("Transfer complete"), std::string::npos)
      << Report();
}

TEST_F(AdapterOnALine, APortAnotherProgramLocksIsNotUsed) {
  ASSERT_TRUE(testing::ProgramOnPath("flock")) << "flock is missing (util-linux)";
  WriteFile(work() / "upload" / "A.BIN", "data");
  testing::Child holder(
      {.arguments = {"flock", "--exclusive", line_->local().string(), "sleep", "120"}});
  // Held once our own try at the lock fails.
  ASSERT_TRUE(testing::WaitFor(kRunSeconds, [&] {
    const int fd = open(line_->local().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    const bool held = fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) != 0;
    if (fd >= 0) close(fd);
    return held;
  }));
  EXPECT_EQ(RunAdapter({"S1", "UPLOAD\\A.BIN"}), 2) << Report();
  EXPECT_NE(Messages().find("is in use by flock (pid " + std::to_string(holder.pid()) + ")"),
            std::string::npos)
      << Report();
  EXPECT_EQ(line_->ToFar(), "") << Report();
}

// The line's modes as the kernel holds them, to compare before and after.
std::string LineModes(const fs::path& device) {
  const int fd = open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  termios modes{};
  const bool got = fd >= 0 && tcgetattr(fd, &modes) == 0;
  if (fd >= 0) close(fd);
  if (!got) return "";
  return std::to_string(modes.c_iflag) + " " + std::to_string(modes.c_oflag) + " " +
         std::to_string(modes.c_cflag) + " " + std::to_string(modes.c_lflag) + " " +
         std::to_string(modes.c_cc[VMIN]) + " " + std::to_string(modes.c_cc[VTIME]);
}

TEST_F(AdapterOnALine, ControlCEndsAReceiveAtOnceAndLeavesNothing) {
  // Modes of the user's own: canonical, echo, parity; the adapter makes the line raw meanwhile.
  {
    const int fd = open(line_->local().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    termios modes{};
    ASSERT_EQ(tcgetattr(fd, &modes), 0);
    modes.c_lflag |= ICANON | ECHO;
    modes.c_cflag |= PARENB;
    ASSERT_EQ(tcsetattr(fd, TCSANOW, &modes), 0);
    close(fd);
  }
  const std::string before = LineModes(line_->local());
  testing::Child adapter({.arguments = {(bin_ / "JMODEM").string(), "R1", "IN\\X.ZIP"},
                          .folder = work(),
                          .errors = dir() / "jmodem.err",
                          .environment = Environment()});
  // rz has started once it calls for a sender.
  ASSERT_TRUE(testing::WaitFor(kRunSeconds, [&] { return !line_->ToFar().empty(); })) << Report();
  kill(adapter.pid(), SIGINT);
  const std::optional<int> status = adapter.Wait(kRunSeconds);
  EXPECT_EQ(status, 128 + SIGINT) << Report();
  EXPECT_TRUE(NoPrivateFolderLeft(work() / "IN"));
  EXPECT_NE(Messages().find("stopped by Control-C"), std::string::npos) << Report();
  // The far end was told to cancel.
  EXPECT_NE(line_->ToFar().find("\x18\x18\x18\x18\x18"), std::string::npos);
  // The line is given back as it was found.
  EXPECT_EQ(LineModes(line_->local()), before);
}

}  // namespace
}  // namespace varlisk
