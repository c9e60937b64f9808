// Names with letters outside ASCII, typed on a UTF-8 terminal and written into VARLISK.DAT by a
// UTF-8 editor, reach JMODEM as the same host names on both roads (the send's argument and the
// batch file's line); the screen shows them as typed. Glyphs of code page 437's control range
// pasted at a name prompt are refused: they never end the line, break or erase.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/launcher/launcher_pane.h"
#include "tests/support/process/recording_program.h"

namespace varlisk {
namespace {

using testing::WaitFor;

class NamesInTmux : public testing::LauncherPaneTest {
 protected:
  void StartUtf8(const std::string& downloadPath) {
    Start("1\r\n9600\r\n" + downloadPath + "\r\nUP\\\r\nFALSE\r\n", "LC_ALL=C.UTF-8");
    ASSERT_TRUE(PaneShows("Press Selection")) << Pane();
  }
  void Type(const std::string& text) { Tmux("send-keys -t test -l '" + text + "'"); }
  std::vector<std::string> Runs() { return testing::ReadRecord(dir() / "runs"); }
  bool Ran() { return !Runs().empty(); }
};

TEST_F(NamesInTmux, ATypedNameReachesJmodemInUtf8) {
  StartUtf8("DOWN\\");
  Keys("1");
  ASSERT_TRUE(PaneShows("Enter The Name Of The File To Send:")) << Pane();
  Type("café.txt");
  ASSERT_TRUE(PaneShows("Send: café.txt")) << Pane();
  Keys("Enter");
  ASSERT_TRUE(WaitFor([&] { return Ran(); })) << Pane();
  EXPECT_EQ(Runs(), std::vector<std::string>{"jmodem[S1][UP\\café.txt]"});
  EXPECT_TRUE(PaneShows("Jmodem Command Line Is: JMODEM S1 UP\\café.txt")) << Pane();
}

TEST_F(NamesInTmux, AUtf8SettingsPathAndATypedNameMeetInOneHostName) {
  StartUtf8("CAFÉ\\");
  EXPECT_TRUE(PaneShows("Download Path Is: CAFÉ\\  And Upload Path Is: UP\\")) << Pane();
  Keys("2");
  ASSERT_TRUE(PaneShows("Enter The Name Of The First Download:")) << Pane();
  Type("CAFÉ.ZIP");
  Keys("Enter");
  ASSERT_TRUE(PaneShows("Add Another File? (1=Y/2=N)")) << Pane();
  EXPECT_TRUE(PaneShows("Jmodem Command Line Is: JMODEM R1 CAFÉ\\CAFÉ.ZIP")) << Pane();
  Keys("2 Enter");
  ASSERT_TRUE(WaitFor([&] { return Ran(); })) << Pane();
  EXPECT_EQ(Runs(), std::vector<std::string>{"jmodem[R1][CAFÉ\\CAFÉ.ZIP]"});
  // The batch file keeps the bytes as the launcher wrote them: the setting's, then code page 437.
  EXPECT_EQ(testing::ReadWholeFile(dir() / "VARGET.BAT"), "JMODEM R1 CAF\xc3\x89\\CAF\x90.ZIP\r\n");
}

TEST_F(NamesInTmux, PastedControlGlyphsAreRefused) {
  StartUtf8("DOWN\\");
  Keys("1");
  ASSERT_TRUE(PaneShows("Enter The Name Of The File To Send:")) << Pane();
  // A note (CR), a heart (Control-C) and a bullet (Backspace) in the middle of a name.
  Type("A♪♥◘B.ZIP");
  ASSERT_TRUE(PaneShows("Send: AB.ZIP")) << Pane();
  EXPECT_FALSE(Ran());
  EXPECT_EQ(Pane().find("*Break*"), std::string::npos) << Pane();
  Keys("Enter");
  ASSERT_TRUE(WaitFor([&] { return Ran(); })) << Pane();
  EXPECT_EQ(Runs(), std::vector<std::string>{"jmodem[S1][UP\\AB.ZIP]"});
  ASSERT_TRUE(WaitFor([&] { return Ended(); })) << Pane();
  EXPECT_EQ(ExitStatus(), "0\n");
  EXPECT_EQ(TerminalAfter(), TerminalBefore());
}

}  // namespace
}  // namespace varlisk
