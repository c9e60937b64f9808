// The far-string store against a map from handle to text, driven by the fuzzer's bytes: the
// first two pick the backing and the memory, the rest are steps, at most kFuzzMaxSteps of them
// (bytes past those are not read). Any disagreement aborts.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>

#include "tests/support/farstr/farstr_model.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const varlisk::testing::FarStrModelOutcome outcome =
      varlisk::testing::RunFarStrModel(std::span<const uint8_t>(data, size));
  if (!outcome.failure.empty()) {
    std::fprintf(stderr, "far-string store disagrees with the model: %s\n",
                 outcome.failure.c_str());
    std::abort();
  }
  return 0;
}
