/*
 * Builds the stack the file tests run on, from machine through DOS services and file layer to
 * FILEQ, each part holding on to those below it. Initialise comes before opening files, and again
 * after a Rebuild, which makes a new layer without calling it.
 */
#include "tests/support/files/files_fixture.h"

#include <stdexcept>

namespace varlisk::testing {

void FilesFixture::Rebuild(uint8_t versionMajor, uint8_t versionMinor) {
  // Taken down from the top, so nothing still uses the disk or the log when they are replaced.
  // Both are assigned in place, which keeps their addresses.
  fileq.reset();
  layer.reset();
  dos.reset();
  disk = FaultyDisk{};
  dosCalls = DosCallLog{};
  test = std::make_unique<TestMachine>();
  DosFileSettings settings;
  settings.versionMajor = versionMajor;
  settings.versionMinor = versionMinor;
  settings.currentDirectory = dir.path();
  settings.localNow = [] { return kFilesTestNow; };
  settings.disk = &disk;
  settings.observer = &dosCalls;
  dos = std::make_unique<DosFiles>(test->machine, settings);
  layer = std::make_unique<FileLayer>(test->machine, *dos);
  fileq = std::make_unique<Fileq>(*layer, test->machine, *dos);
}

void FilesFixture::Initialise() {
  int16_t count = 15;
  // Starts as a failure, so a call that never sets it is noticed.
  StatusCode status = -1;
  fileq->SetHandleCount(count, status);
  if (status != 0) throw std::runtime_error("SetHandleCount failed");
}

StatusCode FilesFixture::Open(const Text& name, const Text& mode, int16_t bufferSize,
                              FileNumber& number) {
  StatusCode status = 0;
  fileq->OpenFile(name, mode, bufferSize, number, status);
  return status;
}

FileNumber FilesFixture::MustOpen(const Text& name, const Text& mode, int16_t bufferSize) {
  FileNumber number = -1;
  const StatusCode status = Open(name, mode, bufferSize, number);
  if (status != 0) {
    throw std::runtime_error("OpenFile " + name + " " + mode + " gave " + std::to_string(status));
  }
  return number;
}

}  // namespace varlisk::testing
