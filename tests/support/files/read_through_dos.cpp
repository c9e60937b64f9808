/*
 * Opens a file by its DOS name on a machine made for this one call and gathers its bytes chunk by
 * chunk.
 */
#include "tests/support/files/read_through_dos.h"

#include <cstdint>

#include "platform/dos/dos_files.h"
#include "tests/support/platform/test_machine.h"

namespace varlisk::testing {

std::optional<std::string> ReadThroughDos(const std::string& folder, const std::string& name) {
  TestMachine test;
  DosFileSettings settings;
  settings.currentDirectory = folder;
  DosFiles files(test.machine, settings);
  const DosResult<uint16_t> opened = files.Open(name, 0);
  if (!opened.ok()) return std::nullopt;
  std::string bytes;
  uint8_t chunk[256];
  // With full reads, a file of 600 bytes comes as 256, 256 and 88, and a read of 0 ends the loop.
  for (DosResult<uint16_t> got = files.Read(opened.value, chunk); got.ok() && got.value > 0;
       got = files.Read(opened.value, chunk)) {
    bytes.append(reinterpret_cast<const char*>(chunk), got.value);
  }
  files.Close(opened.value);
  return bytes;
}

}  // namespace varlisk::testing
