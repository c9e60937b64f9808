// Whether a device is the terminal the program runs on (its controlling terminal), wherever that
// terminal is: on the standard descriptors, only behind another descriptor, behind none, or not
// there at all; a line handed over on standard input is not it, nor is a pty whose master the
// program holds there. Each case runs in a child of its own session.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "platform/host/serial/line_device.h"

namespace varlisk::host {
namespace {

struct Pty {
  int master = -1;
  std::string slave;
};

Pty OpenPty() {
  Pty pty;
  pty.master = posix_openpt(O_RDWR | O_NOCTTY);
  if (pty.master < 0 || grantpt(pty.master) != 0 || unlockpt(pty.master) != 0) return pty;
  pty.slave = ptsname(pty.master);
  return pty;
}

enum class Standard {
  kControlling,  // all three on the controlling terminal, as a program started from a shell
  kNull,         // all three on /dev/null; the terminal is held elsewhere
  kLine,         // standard input is the other pty (the line handed over), the rest the terminal
  kMaster,       // standard input is the master of the controlling terminal's pty
};

struct OwnTerminalCase {
  const char* name;
  bool controlling;   // the child takes the first pty as its controlling terminal
  bool keepTerminal;  // and keeps a descriptor on it (otherwise only the session holds it)
  Standard standard;
  bool askAboutFirst;  // the device asked about: the first pty, else a second one
  LineRefusal expected;
};

// In a child of a session of its own: the refusal for the device, or -1 where setting up failed.
int RefusalInChild(const OwnTerminalCase& c) {
  const Pty first = OpenPty();
  const Pty second = OpenPty();
  if (first.slave.empty() || second.slave.empty()) return -1;
  if (setsid() < 0) return -1;
  const int terminal = open(first.slave.c_str(), O_RDWR | O_NOCTTY);
  if (terminal < 0) return -1;
  if (c.controlling && ioctl(terminal, TIOCSCTTY, 0) != 0) return -1;
  const int null = open("/dev/null", O_RDWR);
  const int line = open(second.slave.c_str(), O_RDWR | O_NOCTTY);
  if (null < 0 || line < 0) return -1;
  int standard[3] = {null, null, null};
  switch (c.standard) {
    case Standard::kControlling:
      standard[0] = standard[1] = standard[2] = terminal;
      break;
    case Standard::kNull:
      break;
    case Standard::kLine:
      standard[0] = line;
      standard[1] = standard[2] = terminal;
      break;
    case Standard::kMaster:
      standard[0] = first.master;
      break;
  }
  for (int fd = 0; fd < 3; ++fd) {
    if (dup2(standard[fd], fd) < 0) return -1;
  }
  if (!c.keepTerminal) close(terminal);
  const LineDevice device = OpenLineDevice(c.askAboutFirst ? first.slave : second.slave);
  if (device.fd >= 0) close(device.fd);
  return static_cast<int>(device.refusal);
}

class OwnTerminal : public ::testing::TestWithParam<OwnTerminalCase> {};

TEST_P(OwnTerminal, IsRefusedWhereverItIsAndOnlyIt) {
  const OwnTerminalCase& c = GetParam();
  int report[2];
  ASSERT_EQ(pipe(report), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(report[0]);
    const int refusal = RefusalInChild(c);
    (void)!write(report[1], &refusal, sizeof refusal);
    _exit(0);
  }
  close(report[1]);
  int refusal = -2;
  const ssize_t got = read(report[0], &refusal, sizeof refusal);
  close(report[0]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_EQ(got, static_cast<ssize_t>(sizeof refusal));
  ASSERT_NE(refusal, -1) << "the child could not set its terminal up";
  EXPECT_EQ(refusal, static_cast<int>(c.expected));
}

INSTANTIATE_TEST_SUITE_P(
    Host, OwnTerminal,
    ::testing::Values(OwnTerminalCase{"OnTheStandardDescriptors", true, true,
                                      Standard::kControlling, true, LineRefusal::kOwnTerminal},
                      OwnTerminalCase{"BehindAnotherDescriptor", true, true, Standard::kNull, true,
                                      LineRefusal::kOwnTerminal},
                      OwnTerminalCase{"BehindNoDescriptor", true, false, Standard::kNull, true,
                                      LineRefusal::kOwnTerminal},
                      OwnTerminalCase{"WithItsMasterOnStandardInput", true, false,
                                      Standard::kMaster, true, LineRefusal::kOwnTerminal},
                      OwnTerminalCase{"AnotherPtyBesideIt", true, true, Standard::kControlling,
                                      false, LineRefusal::kNone},
                      OwnTerminalCase{"ALineOnStandardInput", true, true, Standard::kLine, false,
                                      LineRefusal::kNone},
                      OwnTerminalCase{"NoControllingTerminal", false, true, Standard::kControlling,
                                      true, LineRefusal::kNone}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace varlisk::host
