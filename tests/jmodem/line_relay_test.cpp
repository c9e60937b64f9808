// The relay between the line and the program, as the far end sees it, at slow and fast rates:
// the far end's bytes reach the program whole and in order, and the program's reach the far end;
// a lone byte after a stream (an acknowledgement, a cancel) is passed on without waiting for
// more; what the program wrote as it ended reaches the far end; a hang-up mid-stream ends the
// session. The far end paces its bytes at the line's rate in 1 ms steps, as a serial driver
// hands them on.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>

#include "tools/jmodem/line_session.h"

namespace varlisk::jmodem {
namespace {

using Clock = std::chrono::steady_clock;
// Only a relay that never passes the bytes on comes near this: a guard, not a measure.
constexpr auto kGiveUp = std::chrono::seconds(20);

struct Rate {
  speed_t code;
  long bytesPerSecond;
};

constexpr Rate kRates[] = {{B1200, 120}, {B9600, 960}, {B57600, 5760}, {B115200, 11520}};

// A pty: the far end holds the master, the session the other side, set at the rate.
struct Line {
  explicit Line(speed_t rate) {
    far = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (far < 0 || grantpt(far) != 0 || unlockpt(far) != 0) return;
    ours = open(ptsname(far), O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios modes{};
    tcgetattr(ours, &modes);
    cfmakeraw(&modes);
    cfsetispeed(&modes, rate);
    cfsetospeed(&modes, rate);
    tcsetattr(ours, TCSANOW, &modes);
    fcntl(far, F_SETFL, fcntl(far, F_GETFL) | O_NONBLOCK);
  }
  ~Line() {
    HangUp();
    if (ours >= 0) close(ours);
  }
  void HangUp() {
    if (far >= 0) close(far);
    far = -1;
  }
  int far = -1;
  int ours = -1;
};

std::string Noise(size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(random() & 0xFF);
  return bytes;
}

// Sends bytes at the line's rate, reading what comes back meanwhile; stops once `wanted` bytes
// have come back (all of them were sent by then) or, with hangUpAfter, hangs up once that many
// are sent.
std::string Exchange(Line& line, long rate, const std::string& bytes, size_t wanted,
                     size_t hangUpAfter = std::string::npos) {
  std::string back;
  size_t sent = 0;
  const auto start = Clock::now();
  while (Clock::now() - start < kGiveUp) {
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const size_t due = std::min(bytes.size(), static_cast<size_t>(seconds * rate) + 1);
    if (sent < due) {
      const ssize_t done = write(line.far, bytes.data() + sent, std::min(due, hangUpAfter) - sent);
      if (done > 0) sent += static_cast<size_t>(done);
    }
    if (sent >= hangUpAfter) {
      line.HangUp();
      return back;
    }
    char piece[4096];
    const ssize_t got = read(line.far, piece, sizeof piece);
    if (got > 0) back.append(piece, static_cast<size_t>(got));
    if (back.size() >= wanted && sent == bytes.size()) return back;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return back;
}

std::filesystem::path NewFolder() {
  char folder[] = "/tmp/line-relay-XXXXXX";
  return mkdtemp(folder) != nullptr ? folder : "";
}

class LineSessionRelay : public testing::TestWithParam<Rate> {};

TEST_P(LineSessionRelay, PassesBytesInOrderALoneByteAtOnceAndNoticesAHangUp) {
  const Rate rate = GetParam();
  Line line(rate.code);
  ASSERT_GE(line.ours, 0);
  TransferProgram program;
  program.arguments = {"cat"};  // the far end's bytes come back as they went
  program.folder = "/";
  program.quietLimit = kGiveUp;  // a session that noticed nothing ends as silent, not never
  SessionEnd end;
  std::thread session([&] { end = RunOverLine(line.ours, program); });

  // A second of the line, every byte value among it (flow control, CR, LF, 0xFF).
  std::string stream = Noise(static_cast<size_t>(std::max(rate.bytesPerSecond, 256L)), 1);
  for (int c = 0; c < 256; ++c) stream[static_cast<size_t>(c)] = static_cast<char>(c);
  EXPECT_EQ(Exchange(line, rate.bytesPerSecond, stream, stream.size()), stream);
  // Right after the stream, single bytes, each waiting for its echo before the next: a relay
  // that holds a lone byte for company never sees the next.
  for (const char lone : std::string("\x06\x11\x13\x18\x18\x18\x18\x18\x18\x18\x18\x7f\xff", 13)) {
    ASSERT_EQ(Exchange(line, rate.bytesPerSecond, std::string(1, lone), 1), std::string(1, lone));
  }
  // Then the call drops mid-stream.
  const std::string more = Noise(stream.size(), 2);
  Exchange(line, rate.bytesPerSecond, more, more.size(), more.size() / 2);
  session.join();
  EXPECT_TRUE(end.lineGone);
  EXPECT_FALSE(end.silent);
  // What was still in the device as the call dropped is gone with it.
  EXPECT_GE(end.bytesFromFarEnd, static_cast<long long>(stream.size() + 13));
}

// The program writes more than the line holds, its closing "OO" last, and ends before the far
// end has read any of it: all of it reaches the far end before the session ends.
TEST_P(LineSessionRelay, WhatTheProgramWroteAsItEndedReachesTheFarEnd) {
  const Rate rate = GetParam();
  Line line(rate.code);
  ASSERT_GE(line.ours, 0);
  const std::filesystem::path folder = NewFolder();
  ASSERT_FALSE(folder.empty());
  const std::string said = Noise(256 * 1024, 3) + "OO";
  std::ofstream(folder / "SAID", std::ios::binary) << said;
  TransferProgram program;
  program.arguments = {"cat", "SAID"};
  program.folder = folder;
  SessionEnd end;
  std::thread session([&] { end = RunOverLine(line.ours, program); });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the program has ended by now
  std::string heard;
  const auto start = Clock::now();
  while (heard.size() < said.size() && Clock::now() - start < kGiveUp) {
    pollfd readable{line.far, POLLIN, 0};
    poll(&readable, 1, 100);
    char piece[4096];
    const ssize_t got = read(line.far, piece, sizeof piece);
    if (got > 0) heard.append(piece, static_cast<size_t>(got));
  }
  session.join();
  EXPECT_EQ(heard.size(), said.size());
  EXPECT_TRUE(heard == said);
  EXPECT_FALSE(end.lineGone);
  EXPECT_EQ(end.status, 0);
  std::filesystem::remove_all(folder);
}

INSTANTIATE_TEST_SUITE_P(Rates, LineSessionRelay, testing::ValuesIn(kRates),
                         [](const testing::TestParamInfo<Rate>& info) {
                           return std::to_string(info.param.bytesPerSecond * 10) + "bps";
                         });

// A device that will not be made raw would change the far end's bytes: no program starts on it,
// and the session says why.
TEST(LineSession, ALineThatCannotBeMadeRawStartsNoProgram) {
  Line line(B57600);
  ASSERT_GE(line.ours, 0);
  const std::filesystem::path folder = NewFolder();
  ASSERT_FALSE(folder.empty());
  ASSERT_EQ(setenv("VARLISK_JMODEM_FAIL_RAW", "1", 1), 0);
  TransferProgram program;
  program.arguments = {"touch", "RAN"};
  program.folder = folder;
  const SessionEnd end = RunOverLine(line.ours, program);
  unsetenv("VARLISK_JMODEM_FAIL_RAW");
  EXPECT_TRUE(end.lineNotRaw);
  EXPECT_FALSE(end.lineError.empty());
  EXPECT_TRUE(end.startError.empty());
  EXPECT_FALSE(std::filesystem::exists(folder / "RAN"));
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace varlisk::jmodem
