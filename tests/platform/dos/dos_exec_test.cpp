#include "platform/dos/dos_exec.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/platform/test_machine.h"
#include "tests/support/process/recording_program.h"

namespace varlisk {
namespace {

namespace fs = std::filesystem;
using testing::ReadRecord;
using testing::RecordingProgram;
using testing::TempFolder;
using testing::TestMachine;
using testing::WriteFile;
using testing::WriteRecordingProgram;
using Record = std::vector<std::string>;

// Notes the order of the handover and whether the child had run at each step.
class RecordingHandover final : public ChildHandover {
 public:
  explicit RecordingHandover(fs::path record) : record_(std::move(record)) {}
  void BeforeChild() override { steps += fs::exists(record_) ? "before(ran) " : "before "; }
  void AfterChild() override { steps += fs::exists(record_) ? "after(ran)" : "after"; }
  std::string steps;

 private:
  fs::path record_;
};

class DosExecTest : public ::testing::Test {
 protected:
  DosExecTest() {
    WriteRecordingProgram(folder_ / "rec", RecordingProgram("rec"), record());
    WriteRecordingProgram(folder_ / "seven", RecordingProgram("seven", 7), record());
    WriteRecordingProgram(folder_ / DosExec::kInterpreterProgram, RecordingProgram("command"),
                          record());
    // The heap holds all free memory at start; a caller hands some back before a child runs.
    test_.machine.ResizeHeap(-64 * 1024);
    exec_.SetHandover(&handover_);
  }

  fs::path record() const { return folder_ / "record"; }
  std::string At(const std::string& name) const { return (folder_ / name).string(); }

  TempFolder folder_;
  TestMachine test_;
  DosExec exec_{test_.machine, DosExecSettings{0x0700, folder_.path().string()}};
  RecordingHandover handover_{record()};
};

TEST_F(DosExecTest, RunsWithExactlyTheseArguments) {
  const std::vector<Text> arguments = {"/C", "JMODEM S1 C:\\UP\\a;b $(id) * > x | y &"};
  const DosResult<uint16_t> result = exec_.Execute(At("rec"), arguments);
  EXPECT_EQ(result.error, 0);
  EXPECT_EQ(ReadRecord(record()), (Record{"rec[/C][JMODEM S1 C:\\UP\\a;b $(id) * > x | y &]"}));
  EXPECT_EQ(handover_.steps, "before after(ran)");
}

TEST_F(DosExecTest, DefaultInterpreterIsTheStandIn) {
  for (const char* name : {"\\COMMAND.COM", "\\command.com"}) {
    EXPECT_EQ(exec_.Execute(name, {"/C", "VARGET.BAT"}).error, 0) << name;
  }
  EXPECT_EQ(ReadRecord(record()), (Record{"command[/C][VARGET.BAT]", "command[/C][VARGET.BAT]"}));
  // Only that name: another one is a host path.
  EXPECT_EQ(exec_.Execute("COMMAND.COM", {}).error, dos_error::kFileNotFound);
}

// Sets PATH for one test and puts the old value back.
class PathScope {
 public:
  explicit PathScope(const std::string& value) {
    if (const char* old = std::getenv("PATH")) old_ = old;
    setenv("PATH", value.c_str(), 1);
  }
  ~PathScope() { setenv("PATH", old_.c_str(), 1); }

 private:
  std::string old_;
};

TEST(DosExecPathTest, StandInLivesBesideTheRunningExecutable) {
  TestMachine test;
  DosExec exec(test.machine);
  TempFolder empty;
  PathScope path(empty.path().string());
  const fs::path self = fs::canonical("/proc/self/exe");
  EXPECT_EQ(exec.HostPathOf("\\COMMAND.COM"), (self.parent_path() / "varlisk-command").string());
  EXPECT_EQ(exec.HostPathOf("/bin/true"), "/bin/true");
}

// Where the stand-in is, and where the launcher runs it from: beside itself first, then the
// first runnable one on PATH; with none, the one beside, which fails to start as DOS reports it.
struct LookupCase {
  const char* name;
  bool beside;
  // PATH folders in order: "run" holds a runnable stand-in, "plain" one we may not run, "none"
  // none at all.
  std::vector<std::string> path;
  const char* expected;  // folder of the one the launcher starts
  bool starts;           // false: it is not there, and DOS reports the file missing
};

void PrintTo(const LookupCase& c, std::ostream* os) {
  *os << c.name;
}

const LookupCase kLookupCases[] = {
    {"BesideOnly", true, {"none"}, "beside", true},
    {"BesideBeforePath", true, {"run"}, "beside", true},
    {"OnlyOnPath", false, {"none", "run"}, "run", true},
    {"OnPathSkippingOneNotRunnable", false, {"plain", "run"}, "run", true},
    {"Neither", false, {"none", "plain"}, "beside", false},
};

class DosExecLookupTest : public ::testing::TestWithParam<LookupCase> {};

TEST_P(DosExecLookupTest, FindsTheStandIn) {
  const LookupCase& c = GetParam();
  TempFolder folder;
  for (const char* name : {"beside", "run", "plain", "none"}) fs::create_directory(folder / name);
  if (c.beside) {
    WriteRecordingProgram(folder / "beside" / DosExec::kInterpreterProgram,
                          RecordingProgram("beside"), folder / "record");
  }
  WriteRecordingProgram(folder / "run" / DosExec::kInterpreterProgram, RecordingProgram("run"),
                        folder / "record");
  WriteFile(folder / "plain" / DosExec::kInterpreterProgram, "#!/bin/sh\n");
  std::string path;
  for (const std::string& entry : c.path)
    path += (path.empty() ? "" : ":") + (folder / entry).string();
  PathScope pathScope(path);
  TestMachine test;
  test.machine.ResizeHeap(-64 * 1024);
  DosExec exec(test.machine, DosExecSettings{0x0700, (folder / "beside").string()});

  EXPECT_EQ(exec.HostPathOf("\\COMMAND.COM"),
            (folder / c.expected / DosExec::kInterpreterProgram).string());
  const DosResult<uint16_t> result = exec.Execute("\\COMMAND.COM", {"/C", "VARGET.BAT"});
  if (!c.starts) {
    EXPECT_EQ(result.error, dos_error::kFileNotFound);
    EXPECT_EQ(ReadRecord(folder / "record"), Record{});
  } else {
    EXPECT_EQ(result.error, 0);
    EXPECT_EQ(ReadRecord(folder / "record"), Record{std::string(c.expected) + "[/C][VARGET.BAT]"});
  }
}

INSTANTIATE_TEST_SUITE_P(Places, DosExecLookupTest, ::testing::ValuesIn(kLookupCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DosExecTest, ReturnCodeOfTheChild) {
  EXPECT_EQ(exec_.Execute(At("seven"), {}).value, 7);
  EXPECT_EQ(exec_.LastExitCode(), 7);
  testing::WriteSelfInterruptingProgram(folder_ / "breaks");
  // The child gets interrupts back although we ignore them while it runs.
  EXPECT_EQ(exec_.Execute(At("breaks"), {}).error, 0);
  EXPECT_EQ(exec_.LastExitCode(), 0x0100);
  EXPECT_EQ(exec_.Execute(At("rec"), {}).value, 0);
  EXPECT_EQ(exec_.LastExitCode(), 0);
}

struct FailureCase {
  const char* name;
  std::string program;  // inside the test folder
  uint16_t error;
};

void PrintTo(const FailureCase& c, std::ostream* os) {
  *os << c.name;
}

class DosExecFailureTest : public DosExecTest, public ::testing::WithParamInterface<FailureCase> {
 protected:
  DosExecFailureTest() {
    WriteFile(folder_ / "notexec", "#!/bin/sh\n");
    fs::create_directory(folder_ / "adir");
    WriteFile(folder_ / "garbage",
              "\x7F"
              "ELF not really");
    fs::permissions(folder_ / "garbage", fs::perms::owner_all);
  }
};

const FailureCase kFailureCases[] = {
    {"Missing", "nosuch", dos_error::kFileNotFound},
    {"MissingFolder", "nofolder/rec", dos_error::kPathNotFound},
    {"NotExecutable", "notexec", dos_error::kAccessDenied},
    {"Folder", "adir", dos_error::kAccessDenied},
    {"NotAProgram", "garbage", dos_error::kBadFormat},
};

TEST_P(DosExecFailureTest, ReportsDosErrorAndRunsNothing) {
  const DosResult<uint16_t> result = exec_.Execute(At(GetParam().program), {"/C", "x"});
  EXPECT_EQ(result.error, GetParam().error);
  EXPECT_EQ(ReadRecord(record()), Record{});
}

INSTANTIATE_TEST_SUITE_P(Failures, DosExecFailureTest, ::testing::ValuesIn(kFailureCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DosExecTest, TooLittleMemoryStartsNothing) {
  test_.machine.ResizeHeap(ProgramHeap::kAll);
  EXPECT_EQ(exec_.Execute(At("rec"), {}).error, dos_error::kNotEnoughMemory);
  EXPECT_EQ(ReadRecord(record()), Record{});
  EXPECT_EQ(handover_.steps, "");
  // A missing program is found out first, as DOS opens the file before it looks for memory.
  EXPECT_EQ(exec_.Execute(At("nosuch"), {}).error, dos_error::kFileNotFound);
  // Exactly enough is enough.
  test_.machine.ResizeHeap(-(0x0700 + 1) * 16);  // one paragraph for its header
  ASSERT_EQ(test_.machine.dosMemory.LargestFreeBlock(), 0x0700);
  EXPECT_EQ(exec_.Execute(At("rec"), {}).error, 0);
}

volatile std::sig_atomic_t interruptsSeen = 0;
extern "C" void NoteInterrupt(int) {
  interruptsSeen = interruptsSeen + 1;
}

// An interrupt from the terminal reaches the whole foreground group; while the child runs it is
// the child's alone. Afterwards our own handling is back.
TEST_F(DosExecTest, InterruptWhileChildRunsIsNotOurs) {
  WriteFile(folder_ / "interrupts-parent",
            "#!/bin/sh\nkill -INT $PPID\nsleep 0.1\necho ran >> '" + record().string() + "'\n");
  fs::permissions(folder_ / "interrupts-parent", fs::perms::owner_all);
  interruptsSeen = 0;
  const auto previous = std::signal(SIGINT, NoteInterrupt);
  EXPECT_EQ(exec_.Execute(At("interrupts-parent"), {}).error, 0);
  EXPECT_EQ(interruptsSeen, 0);
  EXPECT_EQ(std::signal(SIGINT, previous), NoteInterrupt);
  EXPECT_EQ(ReadRecord(record()), Record{"ran"});
}

// The real stand-in, when the build has made it: the launcher's way to run a command.
TEST_F(DosExecTest, RealStandInRunsTheLine) {
  const char* build = std::getenv("VARLISK_BUILD_DIR");
  if (build == nullptr ||
      !fs::exists(fs::path(build) / "launcher" / DosExec::kInterpreterProgram)) {
    GTEST_SKIP() << "varlisk-command not built";
  }
  DosExec real(test_.machine, DosExecSettings{0x0700, (fs::path(build) / "launcher").string()});
  const fs::path previous = fs::current_path();
  fs::current_path(folder_.path());
  const DosResult<uint16_t> result = real.Execute("\\COMMAND.COM", {"/C", "REC a;b  $(id)"});
  fs::current_path(previous);
  EXPECT_EQ(result.error, 0);
  EXPECT_EQ(ReadRecord(record()), (Record{"rec[a;b][$(id)]"}));
}

}  // namespace
}  // namespace varlisk
