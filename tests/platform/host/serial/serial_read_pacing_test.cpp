// The arrival times a host line gives the bytes of its reads, and when it reads and sleeps: on
// these the program's view of the line's time rests (what it finds after a wait, how fast a
// peer without a rate reaches it, how long the kernel holds bytes unread).

#include "platform/host/serial/serial_read_pacing.h"

#include <gtest/gtest.h>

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
  const Case cases[] = {
      {"a quiet line: the batch ends at the read", {{100'000, 5}}, 99'600'000, 100'000'000},
      {"not before the read that found the kernel drained, less the host's step",
       {{100'000, 0}, {100'200, 50}},
       99'000'000,
       103'900'000},
      {"after a full read, the next batch follows the stream's schedule",
       {{1'000'000, 0}, {1'000'100, kAsked}, {1'410'000, 100}},
       1'407'600'000,
       1'417'500'000},
      {"the same rate told again keeps the schedule",
       {{1'000'000, 0}, {1'000'100, kAsked}, {1'410'000, 100, kCharacter}},
       1'407'600'000,
       1'417'500'000},
      {"a new rate starts a new schedule",
       {{1'000'000, 0}, {1'000'100, kAsked}, {1'410'000, 100, 2 * kCharacter}},
       1'390'200'000,
       1'410'000'000},
      {"a read that finds nothing ends the stream: its schedule no longer holds the next",
       {{1'000'000, 0}, {1'000'100, kAsked}, {1'000'200, 0}, {1'000'300, 100}},
       999'200'000,
       1'009'100'000},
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
    EXPECT_EQ(pacing.ArrivalNanos(1) - pacing.ArrivalNanos(0), pacing.characterNanos());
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

}  // namespace
}  // namespace varlisk::host
