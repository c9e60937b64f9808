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
// How often part stands in text, overlapping ones counted.
size_t Occurrences(const std::string& text, const std::string& part);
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
  // Writes the shell script to run.sh in the test's folder and runs it in the pane "test" of
  // the size given; environment stands in front of the shell ("TERM=xterm-256color",
  // "env -u MINICOM", or nothing).
  void StartScript(const std::string& script, int columns = 80, int rows = 25,
                   const std::string& environment = "TERM=xterm-256color");
  // A script that runs command in the test's folder as a user's shell does, noting the terminal's
  // modes before and after it (the files before and after) and its exit status (rc); the pane
  // stays open after.
  std::string NotedRun(const std::string& command) const;
  // Waits for the text to show in the pane (capture-pane drops the blanks at a row's end).
  bool PaneShows(const std::string& text, double seconds = 5);
  // From the menu: a batch receive of two names, up to the question after the second.
  void EnterTwoDownloads(const std::string& first, const std::string& second);

  std::filesystem::path program_;
  std::string socket_;
  TempFolder folder_;
};

}  // namespace varlisk::testing
