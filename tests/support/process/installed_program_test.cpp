/*
 * Checks that the needed host programs are on PATH, stopping at the first one missing, and only
 * then installs the build. Either failure is recorded and gives an empty path, which SetUp turns
 * into a fatal end.
 */
#include "tests/support/process/installed_program_test.h"

#include <gtest/gtest.h>

#include "tests/support/process/host_programs.h"

namespace varlisk::testing {

std::filesystem::path InstallBesideHostPrograms(const std::vector<std::string>& programs,
                                                const std::filesystem::path& folder) {
  for (const std::string& program : programs) {
    if (!ProgramOnPath(program)) {
      ADD_FAILURE() << program << " is missing: run scripts/ensure-packages";
      return {};
    }
  }
  std::filesystem::path bin = InstallBuild(folder / "prefix");
  if (bin.empty()) ADD_FAILURE() << "the build could not be installed (run through ctest)";
  return bin;
}

void InstalledProgramTest::SetUp() {
  TmuxProgramTest::SetUp();
  // A skip in the base SetUp merely returns to here, so it has to be asked for before an install
  // is tried.
  if (IsSkipped()) return;
  bin_ = InstallBesideHostPrograms(programs_, dir());
  ASSERT_FALSE(bin_.empty());
}

}  // namespace varlisk::testing
