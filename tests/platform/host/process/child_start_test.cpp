// Starting a child: a start that fails says why and leaves neither a descriptor nor a child
// behind; a name is looked up on PATH as a shell looks it up; the child gets its descriptors,
// folder and signals as asked, whatever the parent had on them.

#include "platform/host/process/child_start.h"

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/process/program_run.h"
#include "tests/support/process/recording_program.h"
#include "tests/support/terminal/tmux_pane.h"

namespace varlisk {
namespace {

namespace fs = std::filesystem;

size_t OpenDescriptors() {
  size_t count = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd")) ++count;
  return count;
}

int RefusedFork() {
  errno = EAGAIN;
  return -1;
}

struct FailureCase {
  const char* name;
  std::vector<std::string> arguments;
  const char* folder;  // below the test's folder; nullptr: ours
  int error;
  bool refuseFork = false;
};

void PrintTo(const FailureCase& c, std::ostream* os) {
  *os << c.name;
}

const FailureCase kFailures[] = {
    {"NotOnPath", {"no-such-program"}, nullptr, ENOENT},
    {"OnPathButNotOurs", {"unrunnable"}, nullptr, EACCES},
    {"NoSuchFile", {"/nonexistent/program"}, nullptr, ENOENT},
    {"NoSuchFolder", {"true"}, "missing", ENOENT},
    {"NoProgramNamed", {}, nullptr, ENOENT},
    {"ForkRefused", {"true"}, nullptr, EAGAIN, true},
};

class StartFailureTest : public ::testing::TestWithParam<FailureCase> {};

TEST_P(StartFailureTest, SaysWhyAndLeavesNothingBehind) {
  const FailureCase& c = GetParam();
  testing::TempFolder folder;
  testing::WriteFile(folder / "unrunnable", "#!/bin/sh\n");
  host::ChildStart start;
  start.arguments = c.arguments;
  start.environment = {"PATH=" + folder.path().string()};
  if (c.folder != nullptr) start.folder = (folder / c.folder).string();
  if (c.refuseFork) start.makeChild = RefusedFork;
  int noted = 0;
  static int* lastNoted;
  lastNoted = &noted;
  start.noteChild = [](int pid) { *lastNoted = pid; };
  const size_t before = OpenDescriptors();

  const host::StartedChild started = host::StartChild(start);
  EXPECT_EQ(started.pid, -1);
  EXPECT_EQ(started.error, c.error) << std::strerror(started.error);
  EXPECT_EQ(OpenDescriptors(), before);
  // A child that was made and noted is forgotten again, and reaped.
  EXPECT_LE(noted, 0);
  errno = 0;
  EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
}

INSTANTIATE_TEST_SUITE_P(Starts, StartFailureTest, ::testing::ValuesIn(kFailures),
                         [](const auto& info) { return std::string(info.param.name); });

int RunToItsEnd(const host::ChildStart& start) {
  const host::StartedChild started = host::StartChild(start);
  if (started.pid < 0) return -1;
  int status = 0;
  waitpid(started.pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Past a folder whose file is not ours to run, and past one that has none, to the first that
// runs; an empty folder of PATH is the child's current one.
TEST(ChildStart, ANameIsLookedUpOnPathAsAShellLooksItUp) {
  testing::TempFolder folder;
  for (const char* name : {"denied", "empty", "runs", "here"})
    fs::create_directories(folder / name);
  testing::WriteFile(folder / "denied" / "tool", "#!/bin/sh\necho denied >> ../ran\n");
  testing::WriteScript(folder / "runs" / "tool",
                       "echo \"$0 $1\" >> '" + (folder / "ran").string() + "'\nexit 7\n");
  testing::WriteScript(folder / "here" / "local",
                       "echo here >> '" + (folder / "ran").string() + "'\n");
  host::ChildStart start;
  start.arguments = {"tool", "one"};
  start.environment = {"PATH=" + (folder / "denied").string() + ":" + (folder / "empty").string() +
                       ":" + (folder / "runs").string()};
  EXPECT_EQ(RunToItsEnd(start), 7);
  // A script's $0 is the file the kernel ran.
  const std::string ran = (folder / "runs" / "tool").string() + " one\n";
  EXPECT_EQ(testing::ReadWholeFile(folder / "ran"), ran);

  start.arguments = {"local"};
  start.environment = {"PATH=" + (folder / "empty").string() + ":"};
  start.folder = (folder / "here").string();
  EXPECT_EQ(RunToItsEnd(start), 0);
  EXPECT_EQ(testing::ReadWholeFile(folder / "ran"), ran + "here\n");
}

uint64_t Bit(int signal) {
  return uint64_t{1} << (signal - 1);
}

uint64_t OurIgnored() {
  std::istringstream status(testing::ReadWholeFile("/proc/self/status"));
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("SigIgn:", 0) == 0) return std::stoull(line.substr(7), nullptr, 16);
  }
  return 0;
}

volatile sig_atomic_t caught = 0;
void Catch(int) {
  caught = 1;
}

// In a child of the test, whose descriptors and signals may be set up as any parent's: a
// handler, an ignored and a blocked signal, a descriptor left open, and the descriptors meant
// for 1 and 2 each sitting on the other's number.
TEST(ChildStart, TheChildGetsWhatItIsGivenAndNothingOfOurs) {
  const fs::path probe = testing::BuiltProgram("tests/varlisk-start-probe");
  if (probe.empty()) GTEST_SKIP() << "the probe is not built (run through ctest)";
  testing::TempFolder folder;
  fs::create_directories(folder / "there");
  const fs::path record = folder / "record";
  const pid_t parent = fork();
  ASSERT_GE(parent, 0);
  if (parent == 0) {
    signal(SIGUSR1, Catch);
    signal(SIGPIPE, SIG_IGN);
    signal(SIGHUP, SIG_IGN);
    sigset_t blocked;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGUSR2);
    sigprocmask(SIG_BLOCK, &blocked, nullptr);
    const int first = open((folder / "first").c_str(), O_WRONLY | O_CREAT, 0644);
    const int second = open((folder / "second").c_str(), O_WRONLY | O_CREAT, 0644);
    const int kept = open("/dev/null", O_RDONLY);  // not close-on-exec
    if (first < 0 || second < 0 || kept < 0 || dup2(first, 1) != 1 || dup2(second, 2) != 2) {
      _exit(3);
    }
    host::ChildStart start;
    start.path = probe.string();
    start.arguments = {"probe"};
    start.environment = {"VARLISK_PROBE_RECORD=" + record.string()};
    start.folder = (folder / "there").string();
    start.standard[0] = host::kClosedInChild;
    start.standard[1] = 2;
    start.standard[2] = 1;
    start.defaults = {SIGPIPE};
    start.closeOthers = true;
    _exit(RunToItsEnd(start) == 0 ? 0 : 4);
  }
  int status = 0;
  ASSERT_EQ(waitpid(parent, &status, 0), parent);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);

  const std::string got = testing::ReadWholeFile(record);
  const auto Has = [&](const std::string& line) {
    return got.find("\n" + line + "\n") != std::string::npos;
  };
  EXPECT_TRUE(Has("SigBlk 0000000000000000")) << got;
  EXPECT_TRUE(Has("SigCgt 0000000000000000")) << got;
  // The hang-up stays ignored; SIGPIPE was named back to its default.
  char ignored[32];
  std::snprintf(ignored, sizeof ignored, "SigIgn %016llx",
                static_cast<unsigned long long>((OurIgnored() | Bit(SIGHUP)) & ~Bit(SIGPIPE)));
  EXPECT_TRUE(Has(ignored)) << got;
  EXPECT_TRUE(Has("DeathSignal 15")) << got;
  // Input closed, output and errors swapped, nothing else.
  std::vector<std::string> descriptors;
  std::istringstream lines(got);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("fd ", 0) == 0) descriptors.push_back(line);
  }
  EXPECT_EQ(descriptors, (std::vector<std::string>{"fd 1 " + (folder / "second").string(),
                                                   "fd 2 " + (folder / "first").string()}))
      << got;
  EXPECT_TRUE(Has("folder " + fs::canonical(folder / "there").string())) << got;
  EXPECT_TRUE(Has("argument probe")) << got;
}

}  // namespace
}  // namespace varlisk
