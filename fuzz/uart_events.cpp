// The driver and the UART model under event sequences chosen by the fuzzer; every check of the
// randomised test must hold (see tests/support/serial/serial_event_run.h).

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "tests/support/serial/serial_event_run.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const varlisk::testing::SerialRunResult result = varlisk::testing::RunSerialEvents(data, size);
  if (!result.ok()) {
    std::fprintf(stderr, "uart_events: %s\n", result.failure.c_str());
    std::abort();
  }
  return 0;
}
