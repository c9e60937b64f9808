// Long random runs of creations, replacements and fetches against a map from handle to text, on
// both backings, with the block invariants checked after every step.

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "tests/support/farstr/farstr_model.h"

namespace varlisk {
namespace {

using testing::FarStrModelOutcome;
using testing::FarStrModelSetup;
using testing::RunFarStrModel;

std::vector<uint8_t> RandomScript(uint32_t seed, size_t bytes) {
  std::mt19937 random(seed);
  std::vector<uint8_t> script(bytes);
  for (uint8_t& byte : script) byte = static_cast<uint8_t>(random());
  return script;
}

FarStrModelSetup Conventional(uint16_t kib) {
  FarStrModelSetup setup;
  setup.machine.memory.conventionalKiB = kib;
  return setup;
}

FarStrModelSetup Expanded(uint16_t pages) {
  FarStrModelSetup setup;
  setup.expanded = true;
  setup.ems.freePages = pages;
  return setup;
}

struct Case {
  const char* what;
  FarStrModelSetup setup;
  // The run must reach the memory limit.
  bool runsOut;
};

TEST(FarStrModelTest, RandomRunsAgreeWithTheModel) {
  const std::vector<Case> cases = {
      {"DOS memory, default machine", Conventional(640), false},
      {"DOS memory, 192 KiB machine", Conventional(192), true},
      {"expanded memory, 4 MiB", Expanded(256), false},
      {"expanded memory, 12 pages", Expanded(12), true},
  };

  for (const Case& c : cases) {
    for (uint32_t seed = 1; seed <= 3; ++seed) {
      const std::vector<uint8_t> script = RandomScript(seed * 7919 + c.setup.expanded, 40000);
      const FarStrModelOutcome outcome = RunFarStrModel(c.setup, script);
      EXPECT_EQ(outcome.failure, "") << c.what << ", seed " << seed;
      EXPECT_GT(outcome.steps, 1000u) << c.what << ", seed " << seed;
      EXPECT_EQ(outcome.outOfMemory, c.runsOut) << c.what << ", seed " << seed;
      EXPECT_GT(outcome.blocks, 1) << c.what << ", seed " << seed;
    }
  }
}

TEST(FarStrModelTest, SeedSelectedSetupsRun) {
  // The fuzz target's entry: the first two bytes pick backing and memory.
  for (uint8_t backing : {0, 1}) {
    for (uint8_t size : {0x00, 0x03, 0x05, 0x1D}) {
      std::vector<uint8_t> script = RandomScript(backing * 256 + size, 6000);
      script[0] = backing;
      script[1] = size;
      const FarStrModelOutcome outcome = RunFarStrModel(script);
      EXPECT_EQ(outcome.failure, "") << int{backing} << "/" << int{size};
    }
  }
}

}  // namespace
}  // namespace varlisk
