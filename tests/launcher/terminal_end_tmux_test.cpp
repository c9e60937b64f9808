// The launcher's terminal ends (its window closed, the pty's other side gone) while a name is
// half typed, with SIGHUP blocked so that the hang-up signal never comes: the end of the
// terminal's input is the end of input, as for a redirected one. "Input past end of file" ends
// the program, nothing runs, and the line is as it was found.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/launcher/launcher_pane.h"
#include "tests/support/process/recording_program.h"

namespace varlisk {
namespace {

namespace fs = std::filesystem;
using testing::WaitFor;

using EndedTerminal = testing::LauncherPaneTest;

TEST_F(EndedTerminal, AHalfTypedNameRunsNothing) {
  // Blocked in the mask the launcher inherits, as some starters leave it; the starter notes how
  // the launcher ended, and outlives the pane as the launcher does.
  testing::WriteFile(
      dir() / "hangup-blocked",
      "#!/usr/bin/perl\nuse POSIX;\n"
      "sigprocmask(SIG_BLOCK, POSIX::SigSet->new(SIGHUP)) or die;\n"
      "my $pid = fork();\nif ($pid == 0) { exec @ARGV; exit 127; }\n"
      "waitpid($pid, 0);\nopen(my $f, '>', 'ended.tmp') or die;\n"
      "print $f WIFEXITED($?) ? WEXITSTATUS($?) : 'signal ' . WTERMSIG($?), \"\\n\";\n"
      "close($f);\nrename('ended.tmp', 'ended');\n");
  fs::permissions(dir() / "hangup-blocked", fs::perms::owner_all);
  Start("1\r\n9600\r\nIN\\\r\nUP\\\r\nFALSE\r\n", "",
        "exec '" + (dir() / "hangup-blocked").string() + "'");
  ASSERT_TRUE(PaneShows("Press Selection")) << Pane();
  Keys("1");
  ASSERT_TRUE(PaneShows("Enter The Name Of The File To Send:")) << Pane();
  Keys("HALF");
  ASSERT_TRUE(PaneShows("Enter The Name Of The File To Send: HALF")) << Pane();

  Tmux("kill-server");
  ASSERT_TRUE(WaitFor(10, [&] { return fs::exists(dir() / "ended"); })) << "it runs on";
  EXPECT_EQ(testing::ReadWholeFile(dir() / "ended"), "0\n");
  EXPECT_TRUE(testing::ReadRecord(dir() / "runs").empty()) << "the half-typed name ran";
  EXPECT_EQ(LineNow(), lineBefore_);
}

}  // namespace
}  // namespace varlisk
