#pragma once
// One machine with DOS file services over a fresh host folder on a disk that can be made to
// fail, the file layer and FILEQ on top, a log of the DOS calls, and a fixed clock: what every
// test of the file layer starts from.

#include <memory>
#include <string>

#include "files/file_layer.h"
#include "files/fileq.h"
#include "platform/dos/dos_files.h"
#include "tests/support/files/faulty_disk.h"
#include "tests/support/files/files_temp_dir.h"
#include "tests/support/platform/dos_call_log.h"
#include "tests/support/platform/test_machine.h"

namespace varlisk::testing {

// The moment DOS's clock shows in the file tests: a Thursday afternoon.
inline constexpr host::CalendarTime kFilesTestNow{1996, 5, 23, 14, 37, 31};

struct FilesFixture {
  explicit FilesFixture(uint8_t versionMajor = 5, uint8_t versionMinor = 0) {
    Rebuild(versionMajor, versionMinor);
  }

  // A fresh machine, DOS and layer over the same folder; the disk's faults and the call log
  // start afresh too.
  void Rebuild(uint8_t versionMajor, uint8_t versionMinor);

  // SetHandleCount with the launcher's 15, so that the layer knows DOS's version.
  void Initialise();
  // OpenFile with status cleared first; the status it left.
  StatusCode Open(const Text& name, const Text& mode, int16_t bufferSize, FileNumber& number);
  FileNumber MustOpen(const Text& name, const Text& mode, int16_t bufferSize = 0);

  FilesTempDir dir;
  FaultyDisk disk;
  DosCallLog dosCalls;
  std::unique_ptr<TestMachine> test;
  std::unique_ptr<DosFiles> dos;
  std::unique_ptr<FileLayer> layer;
  std::unique_ptr<Fileq> fileq;
};

}  // namespace varlisk::testing
