#include "tests/support/process/installed_program_test.h"

#include "tests/support/process/host_programs.h"

namespace varlisk::testing {

void InstalledProgramTest::SetUp() {
  TmuxProgramTest::SetUp();
  if (IsSkipped()) return;
  for (const std::string& program : programs_) {
    ASSERT_TRUE(ProgramOnPath(program)) << program << " is missing: run scripts/ensure-packages";
  }
  bin_ = InstallBuild(dir() / "prefix");
  ASSERT_FALSE(bin_.empty()) << "the build could not be installed";
}

}  // namespace varlisk::testing
