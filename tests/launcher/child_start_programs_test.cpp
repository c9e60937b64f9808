// The launcher, the command interpreter and the JMODEM adapter each start a child the same way:
// a probe in the child's place writes down what it got. No signal blocked or caught; nothing
// ignored beyond what whoever started the program had ignored (a shell's trap '' INT PIPE, as
// nohup-style starts leave them), and that still ignored; SIGTERM when its parent ends; no
// descriptor beyond 0, 1 and 2 and the outcome record, which the launcher lends to the
// interpreter, the interpreter to JMODEM, and JMODEM to nobody.

#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "tests/support/process/program_run.h"
#include "tests/support/process/recording_program.h"
#include "tests/support/serial/serial_pty.h"
#include "tests/support/terminal/tmux_pane.h"

namespace varlisk {
namespace {

namespace fs = std::filesystem;

// What the probe found at its start.
struct ProbeStart {
  bool found = false;
  uint64_t blocked = 0;
  uint64_t ignored = 0;
  uint64_t caught = 0;
  int deathSignal = -1;
  std::set<int> descriptors;
  std::string folder;
  std::optional<int> outcome;  // VARLISK_OUTCOME_FD
  std::string text;            // the whole record, for a failure's message
};

ProbeStart ReadProbeStart(const fs::path& record) {
  ProbeStart start;
  start.text = testing::ReadWholeFile(record);
  std::istringstream lines(start.text);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::string key;
    words >> key;
    if (key == "start") start.found = true;
    if (key == "end") break;
    std::string value;
    std::getline(words >> std::ws, value);
    if (key == "SigBlk") start.blocked = std::stoull(value, nullptr, 16);
    if (key == "SigIgn") start.ignored = std::stoull(value, nullptr, 16);
    if (key == "SigCgt") start.caught = std::stoull(value, nullptr, 16);
    if (key == "DeathSignal") start.deathSignal = std::stoi(value);
    if (key == "fd") start.descriptors.insert(std::stoi(value));
    if (key == "folder") start.folder = value;
    if (key == "outcome") start.outcome = std::stoi(value);
  }
  return start;
}

uint64_t Bit(int signal) {
  return uint64_t{1} << (signal - 1);
}

// What this process ignores: what every program here was started with, besides the trap.
uint64_t OurIgnored() {
  std::istringstream status(testing::ReadWholeFile("/proc/self/status"));
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("SigIgn:", 0) == 0) return std::stoull(line.substr(7), nullptr, 16);
  }
  return 0;
}

enum class Parent { kLauncher, kInterpreter, kAdapter };

// What the child is meant to get of the launcher's outcome record.
enum class Record {
  kNone,      // none was made above it
  kLent,      // the descriptor, its number in the environment
  kKeptBack,  // only the number, inherited: JMODEM keeps the record from sz and rz
};

struct ParentCase {
  const char* name;
  Parent parent;
  bool underTheLauncher;  // started by the launcher, as a transfer starts them
  const char* folder;     // where the child runs, below the launcher's folder
  Record record;
};
// How the user's shell started the program.
struct StartedBy {
  const char* name;
  const char* trap;  // run before the program replaces the shell
  uint64_t ignored;  // what the trap adds
};

void PrintTo(const ParentCase& c, std::ostream* os) {
  *os << c.name;
}
void PrintTo(const StartedBy& c, std::ostream* os) {
  *os << c.name;
}

const ParentCase kParents[] = {
    {"Launcher", Parent::kLauncher, false, "", Record::kLent},
    {"Interpreter", Parent::kInterpreter, false, "", Record::kNone},
    {"Adapter", Parent::kAdapter, false, "UP", Record::kNone},
    {"InterpreterUnderTheLauncher", Parent::kInterpreter, true, "", Record::kLent},
    {"AdapterUnderTheLauncher", Parent::kAdapter, true, "UP", Record::kKeptBack},
};

const StartedBy kStarts[] = {
    {"Plainly", "", 0},
    {"WithInterruptAndPipeIgnored", "trap '' INT PIPE; ", Bit(SIGINT) | Bit(SIGPIPE)},
};

class ChildStartTest : public ::testing::TestWithParam<std::tuple<ParentCase, StartedBy>> {};

TEST_P(ChildStartTest, TheChildGetsTheSameStartFromEveryProgram) {
  const auto& [parent, startedBy] = GetParam();
  const fs::path probe = testing::BuiltProgram("tests/varlisk-start-probe");
  const fs::path launcher = testing::BuiltProgram("launcher/varlisk");
  const fs::path interpreter = testing::BuiltProgram("launcher/varlisk-command");
  const fs::path adapter = testing::BuiltProgram("tools/JMODEM");
  if (probe.empty() || launcher.empty() || interpreter.empty() || adapter.empty()) {
    GTEST_SKIP() << "the programs are not built (run through ctest)";
  }
  testing::PtyPair pty;
  if (!pty.ok()) GTEST_SKIP() << "no pseudo-terminal to stand in for COM1";
  testing::TempFolder folder;
  const fs::path work = folder / "work";
  const fs::path bin = folder / "bin";
  fs::create_directories(work);
  fs::create_directories(bin);
  const fs::path record = folder / "probe.record";

  testing::ProgramStart start;
  start.program = "/bin/sh";
  start.folder = work;
  start.environment = {{"VARLISK_PROBE_RECORD", record.string()},
                       {"VARLISK_COM1", pty.slaveName()},
                       {"VARLISK_COM2", "none"},
                       {"VARLISK_OUTCOME_FD", std::nullopt}};
  std::vector<std::string> program;
  switch (parent.parent) {
    case Parent::kLauncher:
      start.environment["COMSPEC"] = probe.string();
      break;
    case Parent::kInterpreter:
      if (parent.underTheLauncher) {
        // What the launcher's batch runs as JMODEM.
        fs::create_symlink(probe, work / "JMODEM");
      } else {
        fs::create_symlink(probe, work / "PROBE");
        testing::WriteFile(work / "RUN.BAT", "PROBE\r\n");
        program = {interpreter.string(), "/C", "RUN.BAT"};
      }
      break;
    case Parent::kAdapter:
      // The adapter's sz, found on PATH as lrzsz's would be.
      fs::create_symlink(probe, bin / "sz");
      start.environment["PATH"] = bin.string() + ":/usr/bin:/bin";
      fs::create_directories(work / "UP");
      testing::WriteFile(work / "UP" / "A.ZIP", "sent\r\n");
      if (parent.underTheLauncher) {
        fs::create_symlink(adapter, work / "JMODEM");
      } else {
        program = {adapter.string(), "S1", "UP\\A.ZIP"};
      }
      break;
  }
  if (parent.parent == Parent::kLauncher || parent.underTheLauncher) {
    // A send of A.ZIP from the menu; the interpreter is the one beside the launcher unless
    // COMSPEC names the probe.
    testing::WriteFile(work / "VARLISK.DAT", "1\r\n9600\r\nDOWN\\\r\nUP\\\r\nTRUE\r\n");
    if (parent.underTheLauncher) start.environment["COMSPEC"] = std::nullopt;
    start.input = "1A.ZIP\r";
    program = {launcher.string()};
  }
  // The shell's trap, then the program in its place.
  start.arguments = {"-c", std::string(startedBy.trap) + "exec \"$0\" \"$@\""};
  start.arguments.insert(start.arguments.end(), program.begin(), program.end());
  testing::RunningProgram run(start);
  ASSERT_TRUE(run.started());
  ASSERT_TRUE(run.Wait().has_value()) << "it still runs";

  const ProbeStart got = ReadProbeStart(record);
  ASSERT_TRUE(got.found) << "the probe did not run; the program said: "
                         << testing::ReadWholeFile(work / "stdout")
                         << testing::ReadWholeFile(work / "stderr");
  EXPECT_EQ(got.blocked, 0u) << got.text;
  EXPECT_EQ(got.caught, 0u) << got.text;
  EXPECT_EQ(got.ignored, OurIgnored() | startedBy.ignored) << got.text;
  EXPECT_EQ(got.deathSignal, SIGTERM) << got.text;
  EXPECT_EQ(fs::path(got.folder), fs::canonical(work / parent.folder)) << got.text;
  std::set<int> lent = {0, 1, 2};
  switch (parent.record) {
    case Record::kNone:
      EXPECT_FALSE(got.outcome.has_value()) << got.text;
      break;
    case Record::kLent:
      // The record of what the transfer did, and only that, beyond the standard three.
      ASSERT_TRUE(got.outcome.has_value()) << got.text;
      lent.insert(*got.outcome);
      break;
    case Record::kKeptBack:
      // A record was made above it, and its descriptor stopped at JMODEM.
      EXPECT_TRUE(got.outcome.has_value()) << got.text;
      break;
  }
  EXPECT_EQ(got.descriptors, lent) << got.text;
}

INSTANTIATE_TEST_SUITE_P(Programs, ChildStartTest,
                         ::testing::Combine(::testing::ValuesIn(kParents),
                                            ::testing::ValuesIn(kStarts)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) +
                                  std::get<1>(info.param).name;
                         });

}  // namespace
}  // namespace varlisk
