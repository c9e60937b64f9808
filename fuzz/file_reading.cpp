// The file layer's buffered text and binary reading against a plain reader, on files, buffer
// sizes and read calls taken from the input.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "tests/support/files/files_fixture.h"
#include "tests/support/files/files_reading_model.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static std::unique_ptr<varlisk::testing::FilesFixture> fixture = [] {
    auto made = std::make_unique<varlisk::testing::FilesFixture>();
    made->Initialise();
    return made;
  }();
  const varlisk::testing::ReadingScript script = varlisk::testing::ScriptFromBytes(data, size);
  const std::string difference = varlisk::testing::CompareReading(*fixture, script);
  if (!difference.empty()) {
    std::fprintf(stderr, "file reading differs: %s\n", difference.c_str());
    std::abort();
  }
  return 0;
}
