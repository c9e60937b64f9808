// The arrival times a host line gives the bytes of its reads, and when it reads and sleeps: on
// these the program's view of the line's time rests (what it finds after a wait, how fast a
// peer without a rate reaches it, how long the kernel holds bytes unread).

#include "platform/host/serial/serial_read_pacing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace varlisk::host {
namespace {

constexpr size_t kAsked = 4'096;
// 0.1 ms a character: the host's step (1 ms) is ten of them.
constexpr int64_t kCharacter = 100'000;

struct HostRead {
  int64_t atMicros;
  size_t got;
  int64_t characterNanos = kCharacter;  // the line's character time from this read on
};

TEST(SerialReadPacing, BytesArriveOneCharacterApartWithinWhatTheLineCouldCarry) {
  struct Case {
    const char* name;
    std::vector<HostRead> reads;
    // The last read's first and last byte, in clock nanoseconds.
    int64_t firstNanos;
    int64_t lastNanos;
  };
  // One fast far end's character apart (1/32 short of the line's): 96,875 ns.
  const Case cases[] = {
      {"a quiet line: the batch ends at the read", {{100'000, 5}}, 99'612'500, 100'000'000},
      {"not before the read that found the kernel drained, less the host's step",
       {{100'000, 0}, {100'200, 50}},
       99'000'000,
       103'746'875},
      {"a batch read as the one before has all arrived goes on where that one ended, less the "
       "host's step",
       {{1'000'000, 0}, {1'000'100, kAsked}, {1'395'704, 100}},
       1'394'800'000,
       1'404'390'625},
      {"the same rate told again keeps the schedule",
       {{1'000'000, 0}, {1'000'100, kAsked}, {1'395'704, 100, kCharacter}},
       1'394'800'000,
       1'404'390'625},
      {"a new rate starts a new schedule",
       {{1'000'000, 0}, {1'000'100, kAsked}, {1'395'704, 100, 2 * kCharacter}},
       1'376'522'750,
       1'395'704'000},
      {"a stream on time, then more than the line could bring: paced on from the stream's last "
       "byte, a host step's worth at once at most, never from where it began",
       {{1'000'000, 0},
        {1'010'000, 100},
        {1'020'000, 100},
        {1'030'000, 100},
        {1'040'000, 100},
        {1'050'000, 100},
        {1'060'000, 100},
        {1'070'000, 100},
        {1'080'000, 100},
        {1'090'000, 100},
        {1'100'000, 100},
        {1'100'100, 100}},
       1'099'096'875,
       1'108'687'500},
      {"a read that finds nothing ends the stream: its schedule no longer holds the next",
       {{1'000'000, 0}, {1'000'100, kAsked}, {1'000'200, 0}, {1'000'300, 100}},
       999'200'000,
       1'008'790'625},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SerialReadPacing pacing;
    for (const HostRead& read : c.reads) {
      pacing.SetCharacterNanos(read.characterNanos);
      pacing.Read(read.atMicros, read.got, kAsked);
    }
    const size_t got = c.reads.back().got;
    EXPECT_EQ(pacing.ArrivalNanos(0), c.firstNanos);
    EXPECT_EQ(pacing.ArrivalNanos(got - 1), c.lastNanos);
    EXPECT_EQ(pacing.ArrivalNanos(1) - pacing.ArrivalNanos(0),
              pacing.characterNanos() - pacing.characterNanos() / 32);
  }
}

TEST(SerialReadPacing, ReadsComeAfterEverySleepAndOtherwiseAMillisecondApart) {
  SerialReadPacing pacing;
  pacing.SetCharacterNanos(kCharacter);
  EXPECT_TRUE(pacing.ReadDue(0)) << "the first look reads";

  pacing.Read(10'000, 5, kAsked);
  EXPECT_FALSE(pacing.MoreWaiting());
  EXPECT_FALSE(pacing.ReadDue(10'999)) << "a program that polls costs a read a millisecond";
  EXPECT_TRUE(pacing.ReadDue(11'000));
  pacing.AfterWait();
  EXPECT_TRUE(pacing.ReadDue(10'001)) << "after a sleep, what came is read before the program runs";

  pacing.Read(20'000, kAsked, kAsked);
  EXPECT_TRUE(pacing.MoreWaiting()) << "a full read may have left more in the kernel";
  EXPECT_TRUE(pacing.ReadDue(20'000));
}

TEST(SerialReadPacing, AStreamWakesOnlyAReaderAndKeepsTheKernelFromFilling) {
  struct Case {
    const char* name;
    int64_t characterNanos;
    bool arrivalEndsWait;
    size_t lastGot;
    bool onDescriptor;
    int64_t sleepReadMicros;  // -1: none
  };
  const Case cases[] = {
      {"a quiet line wakes at its first byte", kCharacter, false, 0, true, -1},
      {"a reader wakes with the bytes", kCharacter, true, 5, true, -1},
      {"a key wait wakes after 1 KiB of line time", kCharacter, false, 5, false, 10'000 + 102'400},
      {"a slow line's key wait wakes within a second", 33'333'333, false, 5, false,
       10'000 + 1'000'000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SerialReadPacing pacing;
    pacing.SetCharacterNanos(c.characterNanos);
    pacing.Read(10'000, c.lastGot, kAsked);
    pacing.BeforeWait(c.arrivalEndsWait);
    EXPECT_EQ(pacing.WaitOnDescriptor(), c.onDescriptor);
    EXPECT_EQ(pacing.SleepReadMicros(), c.sleepReadMicros);
  }
}

// A reader that reads whenever its read-ahead is empty and a byte has come (a wait that a byte
// ends), on a line whose far end sends without a pause at `share` of the line's rate: a real
// line's peer whose clock runs a little fast is taken at its own rate, as a PC's receiver takes
// it, so nothing piles up in the kernel (which holds 4 KiB, then drops); a peer far faster than
// the line (a pty knows no rate) is held to about the line's rate.
TEST(SerialReadPacing, AStreamIsTakenAtThePeersRateWithinAReceiversToleranceOnly) {
  struct Case {
    const char* name;
    double share;
    bool keepsUp;
  };
  const Case cases[] = {
      {"a peer on the line's rate", 1.0, true},
      {"a peer 1 % fast", 1.01, true},
      {"a peer 3 % fast", 1.03, true},
      {"a peer twice the line's rate", 2.0, false},
  };
  constexpr int64_t kLineCharacter = 86'806;  // 115,200 bps 8N1
  constexpr int64_t kStreamMicros = 60'000'000;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SerialReadPacing pacing;
    pacing.SetCharacterNanos(kLineCharacter);
    const double peerNanos = static_cast<double>(kLineCharacter) / c.share;
    const auto arrivedBy = [&](int64_t micros) {
      return static_cast<uint64_t>(static_cast<double>(micros) * 1000 / peerNanos);
    };
    uint64_t taken = 0;
    size_t mostInTheKernel = 0;
    int64_t lastArrival = 0;
    for (int64_t now = 1'000; now < kStreamMicros;) {
      const size_t got = static_cast<size_t>(std::min<uint64_t>(arrivedBy(now) - taken, kAsked));
      mostInTheKernel = std::max(mostInTheKernel, static_cast<size_t>(arrivedBy(now) - taken));
      pacing.Read(now, got, kAsked);
      taken += got;
      lastArrival = got > 0 ? pacing.ArrivalNanos(got - 1) : now * 1000;
      const auto nextByte =
          static_cast<int64_t>(static_cast<double>(taken + 1) * peerNanos / 1000) + 1;
      now = std::max({now + 1, (lastArrival + 999) / 1000, nextByte});
    }
    if (c.keepsUp) {
      EXPECT_LT(mostInTheKernel, 64u);
      EXPECT_LE(lastArrival, kStreamMicros * 1000 + SerialReadPacing::kHostStepMicros * 1000);
    } else {
      // What the line carries in the stream's time, its tolerance and the host's step beyond.
      const double lineCarries = static_cast<double>(kStreamMicros) * 1000 / kLineCharacter;
      EXPECT_LE(static_cast<double>(taken), lineCarries * 1.04 + 4'096);
    }
  }
}

}  // namespace
}  // namespace varlisk::host
