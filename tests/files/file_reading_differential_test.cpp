/*
 * Generates random file contents and call sequences and hands each script to CompareReading, where
 * an empty result means no difference. One generator serves all the rounds, so adding or moving a
 * draw changes the scripts that follow.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "tests/support/files/files_fixture.h"
#include "tests/support/files/files_reading_model.h"

namespace varlisk {
namespace {

using testing::CompareReading;
using testing::ReadCall;
using testing::ReadingScript;

// Files rich in what the reading rules care about: CR, LF, 0x1A and long lines.
std::string RandomContent(std::mt19937& random) {
  static constexpr char kAlphabet[] = {'\r', '\n', '\r', '\n', 'a', 'b', '\x1A', '\0', 'z'};
  std::uniform_int_distribution<int> length(0, 3000);
  // The array has 9 entries and the draw runs from 0 to 12, so 9 to 12 become a plain x, while CR
  // and LF each take two of the 13 values.
  std::uniform_int_distribution<int> pick(0, sizeof(kAlphabet) + 3);
  std::string content(static_cast<size_t>(length(random)), ' ');
  for (char& c : content) {
    const int chosen = pick(random);
    c = chosen < static_cast<int>(sizeof(kAlphabet)) ? kAlphabet[chosen] : 'x';
  }
  return content;
}

TEST(FileReadingDifferential, BufferedReadingMatchesAPlainReader) {
  std::mt19937 random(1992);
  testing::FilesFixture fixture;
  fixture.Initialise();
  const uint16_t bufferSizes[] = {0, 1, 2, 3, 16, 255, 256, 512, 1000, 4096};
  for (int round = 0; round < 400; ++round) {
    ReadingScript script;
    script.content = RandomContent(random);
    script.text = random() % 2 == 0;
    script.bufferSize = bufferSizes[random() % std::size(bufferSizes)];
    // A text file without a buffer refuses reads, so size 0 is kept for binary scripts.
    if (script.text && script.bufferSize == 0) script.bufferSize = 512;
    const int calls = static_cast<int>(random() % 60);
    for (int i = 0; i < calls; ++i) {
      ReadCall call;
      call.kind = static_cast<ReadCall::Kind>(random() % 7);
      call.count = static_cast<uint16_t>(random() % 600);
      // For 10 bytes the remainder is 0 to 15 and the position -2 to 13, so seeks also land before
      // position 1 and past the end.
      call.position = static_cast<int32_t>(random() % (script.content.size() + 6)) - 2;
      script.calls.push_back(call);
    }
    const std::string difference = CompareReading(fixture, script);
    ASSERT_EQ(difference, "") << "round " << round << ", buffer " << script.bufferSize
                              << (script.text ? ", text" : ", binary");
  }
}

}  // namespace
}  // namespace varlisk
