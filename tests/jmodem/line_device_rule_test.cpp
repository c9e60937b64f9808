// One rule for what may be used as a line, with the launcher's host line and the installed JMODEM
// side by side: a regular file, a FIFO, /dev/tty, the controlling terminal and the system's
// console are refused by both, in the same words, and never opened for writing (strace
// shows every open of the name); a pty is taken by both.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/host/interfaces/clock.h"
#include "platform/host/serial/device_holder.h"
#include "platform/host/serial/line_device.h"
#include "platform/host/serial/tty_serial_line.h"
#include "tests/support/process/host_programs.h"
#include "tests/support/process/installed_program_test.h"
#include "tests/support/process/recording_program.h"
#include "tests/support/process/variable_scope.h"
#include "tests/support/serial/serial_pty.h"
#include "tests/support/terminal/tmux_pane.h"

namespace varlisk {
namespace {

namespace fs = std::filesystem;
using testing::ReadWholeFile;
using testing::WriteFile;

constexpr double kRunSeconds = 60;
constexpr const char* kNotATerminal = "not a serial device (no terminal settings)";
constexpr const char* kOwnTerminal = "the terminal this program runs on, not a serial line";
constexpr const char* kConsole = "the system's console, which is never opened as a serial line";

// A console list in the form of /proc/consoles that names the device.
std::string ConsoleLine(const std::string& device) {
  struct stat seen {};
  if (stat(device.c_str(), &seen) != 0) return {};
  std::ostringstream line;
  line << "ttyTEST              -W- (EC p a)    " << major(seen.st_rdev) << ':'
       << minor(seen.st_rdev) << "\n";
  return line.str();
}

class LineDeviceRule : public ::testing::Test {
 protected:
  void SetUp() override {
    bin_ = testing::InstallBesideHostPrograms({"cmake"}, dir());
    ASSERT_FALSE(bin_.empty());
    fs::create_directories(dir() / "work" / "UP");
    WriteFile(dir() / "work" / "UP" / "A.BIN", "data");
    ASSERT_TRUE(pty_.ok());
    WriteFile(dir() / "consoles", ConsoleLine(pty_.slaveName()));
  }
  const fs::path& dir() const { return folder_.path(); }

  // What the launcher's line says of the device; empty when it opened. For the terminal it runs
  // on, the installed launcher is started with the pty as its controlling terminal (setsid -c),
  // and its note after exit is read.
  std::string LauncherSays(const std::string& device, bool console, bool ownTerminal) {
    if (ownTerminal) {
      WriteFile(dir() / "work" / "VARLISK.DAT", "1\r\n9600\r\nD\\\r\nU\\\r\nFALSE\r\n");
      pty_.Write("3");
      fs::remove(dir() / "notes");
      testing::RunToEnd({.arguments = {"setsid", "-c", "-w", (bin_ / "varlisk").string()},
                         .folder = dir() / "work",
                         .input = pty_.slaveName(),
                         .output = dir() / "screen",
                         .errors = dir() / "notes",
                         .environment = {{"VARLISK_COM1", device}, {"VARLISK_COM2", "none"}}},
                        kRunSeconds);
      const std::string notes = ReadWholeFile(dir() / "notes");
      const std::string lead = "varlisk: COM1 is " + device + ": ";
      const size_t at = notes.find(lead);
      if (at == std::string::npos) return notes;
      return notes.substr(at + lead.size(), notes.find(';', at) - at - lead.size());
    }
    std::optional<testing::VariableScope> consoles;
    if (console) consoles.emplace(host::kConsoleListVariable, (dir() / "consoles").string());
    host::MonotonicClock clock;
    host::TtySerialLine line(device, clock);
    host::LineFound found;
    return line.Open(found) ? std::string() : line.OpenProblem();
  }

  // The installed JMODEM sends A.BIN on the device, under strace where it is installed; its
  // messages, and whether it ended refusing (2).
  struct AdapterRun {
    int status = -1;
    std::string messages;
    std::string opens;  // strace's lines that name the device
  };
  AdapterRun AdapterSays(const std::string& device, bool console, bool ownTerminal) {
    std::vector<std::string> arguments = {(bin_ / "JMODEM").string(), "S1", "UP\\A.BIN"};
    const bool traced = testing::ProgramOnPath("strace");
    const fs::path trace = dir() / "trace";
    fs::remove(trace);
    if (traced) {
      arguments.insert(arguments.begin(),
                       {"strace", "-f", "-qq", "-e", "trace=open,openat", "-o", trace.string()});
    }
    // The pty as the controlling terminal, as a terminal the user runs it from is.
    if (ownTerminal) arguments.insert(arguments.begin(), {"setsid", "-c", "-w"});
    testing::EnvironmentChanges environment = {{"VARLISK_COM1", device}};
    if (traced) environment["ASAN_OPTIONS"] = testing::TracedSanitizerOptions();
    if (console) environment[host::kConsoleListVariable] = (dir() / "consoles").string();
    fs::remove(dir() / "jmodem.err");
    AdapterRun run;
    testing::Child adapter({.arguments = arguments,
                            .folder = dir() / "work",
                            .input = ownTerminal ? fs::path(pty_.slaveName()) : fs::path(),
                            .errors = dir() / "jmodem.err",
                            .environment = environment});
    // At its terminal, the refusal asks there for Enter: answered as soon as it is asked.
    std::string shown;
    if (ownTerminal && testing::WaitFor(kRunSeconds, [&] {
          shown += pty_.Read(256, 100);
          return shown.find("JMODEM: press Enter") != std::string::npos;
        })) {
      pty_.Write("\r");
    }
    run.status = adapter.Wait(kRunSeconds).value_or(-1);
    run.messages = ReadWholeFile(dir() / "jmodem.err");
    std::istringstream lines(traced ? ReadWholeFile(trace) : std::string());
    for (std::string line; std::getline(lines, line);) {
      if (line.find("\"" + device + "\"") != std::string::npos) run.opens += line + "\n";
    }
    return run;
  }

  testing::PtyPair pty_;
  fs::path bin_;

 private:
  testing::TempFolder folder_;
};

TEST_F(LineDeviceRule, WhatTheLauncherRefusesTheAdapterRefusesInItsWords) {
  WriteFile(dir() / "file", "a user's own file, never a line");
  ASSERT_EQ(mkfifo((dir() / "fifo").c_str(), 0600), 0);
  struct Case {
    const char* what;
    std::string device;
    const char* words;
    bool console = false;
    bool ownTerminal = false;
  };
  const Case cases[] = {
      {"a regular file", (dir() / "file").string(), kNotATerminal},
      {"a FIFO", (dir() / "fifo").string(), kNotATerminal},
      {"/dev/tty", "/dev/tty", kOwnTerminal},
      {"the terminal it runs on", pty_.slaveName(), kOwnTerminal, false, true},
      {"the system's console", pty_.slaveName(), kConsole, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(LauncherSays(c.device, c.console, c.ownTerminal), c.words);
    const AdapterRun run = AdapterSays(c.device, c.console, c.ownTerminal);
    EXPECT_EQ(run.status, 2) << run.messages;
    EXPECT_NE(run.messages.find("JMODEM: cannot use \"" + c.device + "\" for port 1: " + c.words +
                                "; nothing was transferred. Set VARLISK_COM1 to the device of "
                                "the call"),
              std::string::npos)
        << run.messages;
    // Looked at by name only (O_PATH), never opened for reading or writing as a line. The
    // terminal it runs on is where its question to the user is asked (write only, no line modes).
    for (const char* mode : {"O_RDWR", "O_WRONLY", "O_RDONLY|O_NOCTTY", "O_RDONLY|O_NONBLOCK"}) {
      if (c.ownTerminal && std::string(mode) == "O_WRONLY") continue;
      EXPECT_EQ(run.opens.find(mode), std::string::npos) << run.opens;
    }
  }
  EXPECT_EQ(ReadWholeFile(dir() / "file"), "a user's own file, never a line");
}

TEST_F(LineDeviceRule, APtyIsALineForBoth) {
  EXPECT_EQ(LauncherSays(pty_.slaveName(), false, false), "");
  const host::LineDevice device = host::OpenLineDevice(pty_.slaveName());
  EXPECT_EQ(device.refusal, host::LineRefusal::kNone) << device.problem;
  ASSERT_GE(device.fd, 0);
  // The very device, open for both directions, and never our controlling terminal.
  EXPECT_EQ(fcntl(device.fd, F_GETFL) & O_ACCMODE, O_RDWR);
  EXPECT_NE(fcntl(device.fd, F_GETFD) & FD_CLOEXEC, 0);
  struct stat opened {};
  struct stat named {};
  ASSERT_EQ(fstat(device.fd, &opened), 0);
  ASSERT_EQ(stat(pty_.slaveName().c_str(), &named), 0);
  EXPECT_EQ(opened.st_rdev, named.st_rdev);
  close(device.fd);
}

TEST_F(LineDeviceRule, ADeviceThatCannotBeOpenedGivesTheHostsWords) {
  EXPECT_EQ(LauncherSays("/nonexistent/tty", false, false), "No such file or directory");
  const AdapterRun run = AdapterSays("/nonexistent/tty", false, false);
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.messages.find("no device \"/nonexistent/tty\" for port 1"), std::string::npos)
      << run.messages;
}

// The name swapped for a link to the user's file between the look and the open (held open by
// strace, which delays the look's next step): what opens is still the pty that was looked at, and
// the file is never written.
TEST_F(LineDeviceRule, ANameSwappedAfterTheLookStillOpensWhatWasLookedAt) {
  if (!testing::ProgramOnPath("strace")) GTEST_SKIP() << "strace is not installed";
  WriteFile(dir() / "file", "a user's own file, never a line");
  const fs::path link = dir() / "com1";
  fs::create_symlink(pty_.slaveName(), link);
  const fs::path trace = dir() / "trace";
  testing::Child adapter(
      {.arguments = {"strace", "-qq", "-o", trace.string(), "-e", "trace=openat,readlink", "-e",
                     "inject=readlink:delay_enter=1000000:when=1", (bin_ / "JMODEM").string(), "S1",
                     "UP\\A.BIN"},
       .folder = dir() / "work",
       .errors = dir() / "jmodem.err",
       .environment = {{"VARLISK_COM1", link.string()},
                       {"ASAN_OPTIONS", testing::TracedSanitizerOptions()}}});
  ASSERT_TRUE(testing::WaitFor(kRunSeconds, [&] {
    return ReadWholeFile(trace).find(link.string() + "\", O_RDONLY|O_CLOEXEC|O_PATH") !=
           std::string::npos;
  })) << ReadWholeFile(trace);
  fs::create_symlink(dir() / "file", dir() / "swapped");
  fs::rename(dir() / "swapped", link);
  std::string sent;
  EXPECT_TRUE(testing::WaitFor(kRunSeconds, [&] {
    sent += pty_.Read(64, 100);
    return sent.find("**\x18") != std::string::npos;
  })) << ReadWholeFile(dir() / "jmodem.err");
  EXPECT_EQ(ReadWholeFile(dir() / "file"), "a user's own file, never a line");
}

// The adapter holds the port's lock while it transfers: its own flock, which another program sees
// and honours; under a holder that started it (the launcher, a communications program) it shares
// that holder's lock instead of refusing.
TEST_F(LineDeviceRule, TheAdapterHoldsThePortWhileItTransfers) {
  const std::string jmodem = (bin_ / "JMODEM").string();
  {
    testing::Child adapter({.arguments = {jmodem, "S1", "UP\\A.BIN"},
                            .folder = dir() / "work",
                            .errors = dir() / "jmodem.err",
                            .environment = {{"VARLISK_COM1", pty_.slaveName()}}});
    ASSERT_TRUE(adapter.started());
    // sz waits for a receiver that never answers: the adapter holds the port meanwhile.
    EXPECT_TRUE(testing::WaitFor(kRunSeconds, [&] {
      return host::ForeignHolder(pty_.slaveName()).pid == adapter.pid();
    })) << ReadWholeFile(dir() / "jmodem.err");
  }
  if (!testing::ProgramOnPath("flock")) GTEST_SKIP() << "flock is not installed";
  testing::Child shared({.arguments = {"flock", "-n", pty_.slaveName(), jmodem, "S1", "UP\\A.BIN"},
                         .folder = dir() / "work",
                         .errors = dir() / "jmodem.err",
                         .environment = {{"VARLISK_COM1", pty_.slaveName()}}});
  ASSERT_TRUE(shared.started());
  // Not refused: sz is started and speaks ZMODEM on the line.
  std::string sent;
  EXPECT_TRUE(testing::WaitFor(kRunSeconds, [&] {
    sent += pty_.Read(64, 100);
    return sent.find("**\x18") != std::string::npos;
  })) << ReadWholeFile(dir() / "jmodem.err");
  EXPECT_FALSE(shared.Wait(0.1).has_value()) << ReadWholeFile(dir() / "jmodem.err");
}

}  // namespace
}  // namespace varlisk
