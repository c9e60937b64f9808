#pragma once
// The build installed into the test's folder as a user installs it, for a tmux pane that runs it
// beside the host programs it is used with; fails when one of them is missing.

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/terminal/tmux_pane.h"

namespace varlisk::testing {

// The host programs checked on PATH, then the build installed into folder/prefix: its bin folder,
// or empty with the failure recorded.
std::filesystem::path InstallBesideHostPrograms(const std::vector<std::string>& programs,
                                                const std::filesystem::path& folder);

class InstalledProgramTest : public TmuxProgramTest {
 protected:
  explicit InstalledProgramTest(std::vector<std::string> programs)
      : programs_(std::move(programs)) {}
  void SetUp() override;
  // The host programs beside the installed ones (minicom, picocom, socat) start slower than the
  // built launcher alone.
  static constexpr double kSeconds = 20;
  bool PaneShows(const std::string& text, double seconds = kSeconds) {
    return TmuxProgramTest::PaneShows(text, seconds);
  }

  std::filesystem::path bin_;  // the installed programs

 private:
  std::vector<std::string> programs_;
};

}  // namespace varlisk::testing
