#pragma once
// Running the real program in a tmux pane: shell output, whole files, and waiting for a
// condition with a time limit.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "tests/support/process/recording_program.h"

namespace varlisk::testing {

// What a shell command prints on standard output.
std::string CommandOutput(const std::string& command);
std::string ReadWholeFile(const std::filesystem::path& path);
// Polls until done() holds or about five seconds have passed.
bool WaitFor(const std::function<bool()>& done);
// Polls until done() holds or the seconds have passed (for real programs that take longer).
bool WaitFor(double seconds, const std::function<bool()>& done);

// A fixture for the built launcher in a pane of a tmux server of its own ("test"); skips when
// tmux or the program is missing.
class TmuxProgramTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  std::string Tmux(const std::string& arguments);
  std::string Pane() { return Tmux("capture-pane -p -t test"); }
  const std::filesystem::path& dir() const { return folder_.path(); }
  void Keys(const std::string& keys) { Tmux("send-keys -t test " + keys); }
  // Waits for the text to show in the pane (capture-pane drops the blanks at a row's end).
  bool PaneShows(const std::string& text, double seconds = 5);
  // From the menu: a batch receive of two names, up to the question after the second.
  void EnterTwoDownloads(const std::string& first, const std::string& second);

  std::filesystem::path program_;
  std::string socket_;
  TempFolder folder_;
};

}  // namespace varlisk::testing
