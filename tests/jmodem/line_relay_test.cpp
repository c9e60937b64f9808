// The relay between the line and the program, as the far end sees it, at slow and fast rates:
// the far end's bytes reach the program whole and in order, and the program's reach the far end;
// a lone byte after a stream (an acknowledgement, a cancel) is passed on without waiting for
// more; whatever a ZMODEM sender stops to wait on reaches rz at once; what the program wrote as
// it ended reaches the far end; a hang-up mid-stream ends the session. The far end paces its
// bytes at the line's rate in 1 ms steps, as a serial driver hands them on.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "tests/support/serial/zmodem_far_end.h"
#include "tools/jmodem/line_session.h"

namespace varlisk::jmodem {
namespace {

using Clock = std::chrono::steady_clock;
namespace support = varlisk::testing;
using support::HeaderStyle;
// Only a relay that never passes the bytes on comes near this: a guard, not a measure.
constexpr auto kGiveUp = std::chrono::seconds(20);

struct Rate {
  speed_t code;
  long bytesPerSecond;
};

constexpr Rate kRates[] = {{B1200, 120}, {B9600, 960}, {B57600, 5760}, {B115200, 11520}};

// Shown by its rate: the listing of the tests stays the same from build to build.
void PrintTo(const Rate& rate, std::ostream* out) {
  *out << rate.bytesPerSecond * 10 << " bps";
}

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

class LineSessionRelay : public ::testing::TestWithParam<Rate> {};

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
  EXPECT_FALSE(end.endedAfterZfin) << "rz never had the closing \"OO\"";
  EXPECT_EQ(end.status, 0);
  std::filesystem::remove_all(folder);
}

INSTANTIATE_TEST_SUITE_P(Rates, LineSessionRelay, ::testing::ValuesIn(kRates),
                         [](const ::testing::TestParamInfo<Rate>& info) {
                           return std::to_string(info.param.bytesPerSecond * 10) + "bps";
                         });

// How a sender ends each subpacket of a file, and so where it stops to wait for rz: 'i' (ZCRCG)
// streams on, 'j' (ZCRCQ) and 'k' (ZCRCW) wait for rz's ZACK here (a window of one subpacket,
// a receiver with a buffer), 'h' (ZCRCE) ends the frame.
struct Sender {
  const char* label;
  std::string ends;
  bool announcesLength;
  HeaderForm form;
};

const Sender kSenders[] = {
    {"Streams", "iiih", true, HeaderForm::kBinary16},
    {"StreamsWithCrc32", "iiih", true, HeaderForm::kBinary32},
    {"StreamsWithoutALength", "iiih", false, HeaderForm::kBinary16},
    {"WaitsAfterEachSubpacket", "kkkk", true, HeaderForm::kBinary16},
    {"WindowOfOneSubpacket", "jjjh", true, HeaderForm::kBinary16},
};

void PrintTo(const Sender& sender, std::ostream* out) {
  *out << sender.label;
}

class ZmodemOverTheRelay : public ::testing::TestWithParam<std::tuple<Rate, Sender>> {};

// The far end offers a file, sends it and ends the session as a sender does, waiting each time
// for rz's answer: its offer, a subpacket that asks for one, the file's end, the session's end;
// its closing "OO" is what rz waits on last. A tail short of a unit is made to wait longer than
// the guard: a relay that keeps back the bytes a sender waits on never hears rz's answer (and
// rz, never given the "OO", is ended after the session). The file arrives whole.
TEST_P(ZmodemOverTheRelay, WhatTheSenderWaitsOnReachesRzAtOnce) {
  const auto& [rate, sender] = GetParam();
  Line line(rate.code);
  ASSERT_GE(line.ours, 0);
  ASSERT_EQ(setenv("VARLISK_JMODEM_TAIL_WAIT_MS", "60000", 1), 0);
  const std::filesystem::path folder = NewFolder();
  ASSERT_FALSE(folder.empty());
  TransferProgram program;
  program.arguments = {"rz", "--binary", "--keep-uppercase", "--restricted"};
  program.folder = folder;
  program.receives = true;
  program.quietLimit = kGiveUp;
  SessionEnd end;
  std::thread session([&] { end = RunOverLine(line.ours, program); });

  // Subpackets of a quarter second of the line, each a different length.
  const size_t piece = static_cast<size_t>(std::max(rate.bytesPerSecond / 4, 40L));
  const std::string data = Noise(piece * sender.ends.size() - 7, 4);
  const bool wide = sender.form == HeaderForm::kBinary32;
  const HeaderStyle style{.form = sender.form};
  const std::string info = sender.announcesLength ? std::to_string(data.size()) + " 0 100644" : "";
  std::optional<support::ZmodemFarEnd> far(std::in_place, line.far, rate.bytesPerSecond);
  const double wait = std::chrono::duration<double>(kGiveUp).count();
  std::string stuck;
  const auto Await = [&](uint8_t type, const std::string& after) {
    if (stuck.empty() && !far->Await(type, wait)) stuck = after;
    return stuck.empty();
  };
  Await(kZrinit, "the start");
  far->Send(support::ZmodemHeaderBytes(kZfile, support::kBinaryFileFlags, style) +
            support::ZmodemSubpacketBytes(support::OfferContents("RELAY.BIN", info), 'k', wide));
  Await(kZrpos, "the offer");
  size_t at = 0;
  bool frameOpen = false;
  for (size_t i = 0; i < sender.ends.size() && stuck.empty(); ++i) {
    const char ending = sender.ends[i];
    const bool last = i + 1 == sender.ends.size();
    const size_t length = last ? data.size() - at : piece - i * 2;
    if (!frameOpen) far->Send(support::ZmodemHeaderBytes(kZdata, static_cast<uint32_t>(at), style));
    frameOpen = ending == 'i' || ending == 'j';
    far->Send(support::ZmodemSubpacketBytes(data.substr(at, length), ending, wide));
    at += length;
    if (ending == 'j' || ending == 'k') Await(kZack, "subpacket " + std::to_string(i + 1));
  }
  far->Send(support::ZmodemHeaderBytes(kZeof, static_cast<uint32_t>(at)));
  Await(kZrinit, "the file's end");
  far->Send(support::ZmodemHeaderBytes(kZfin, 0));
  if (Await(kZfin, "the session's end")) far->Send("OO");
  far.reset();
  if (!stuck.empty()) line.HangUp();
  session.join();
  unsetenv("VARLISK_JMODEM_TAIL_WAIT_MS");
  EXPECT_EQ(stuck, "") << "no answer from rz after this";
  EXPECT_EQ(at, data.size());
  std::ifstream received(folder / "RELAY.BIN", std::ios::binary);
  const std::string got((std::istreambuf_iterator<char>(received)), {});
  EXPECT_TRUE(got == data) << got.size() << " of " << data.size() << " bytes";
  EXPECT_FALSE(end.endedAfterZfin) << "rz never had the closing \"OO\"";
  EXPECT_EQ(end.status, 0);
  std::filesystem::remove_all(folder);
}

INSTANTIATE_TEST_SUITE_P(RatesAndSenders, ZmodemOverTheRelay,
                         ::testing::Combine(::testing::ValuesIn(kRates),
                                            ::testing::ValuesIn(kSenders)),
                         [](const ::testing::TestParamInfo<std::tuple<Rate, Sender>>& info) {
                           return std::to_string(std::get<0>(info.param).bytesPerSecond * 10) +
                                  "bps" + std::get<1>(info.param).label;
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
