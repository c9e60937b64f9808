// Names with letters outside ASCII, typed on a UTF-8 terminal and written into VARLISK.DAT by a
// UTF-8 editor, reach JMODEM as the same host names on both roads (the send's argument and the
// batch file's line); the screen shows the stored bytes as code page 437, one cell each, as the
// PC does, so rows wrap where the PC's wrap. Glyphs of code page 437's control range pasted at a
// name prompt are refused: they never end the line, break or erase.

#include <gtest/gtest.h>

#include <sstream>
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
  // The pane's rows, 1-based (capture-pane drops the blanks at a row's end).
  std::vector<std::string> PaneRows() {
    std::vector<std::string> rows{""};
    std::istringstream lines(Pane());
    for (std::string line; std::getline(lines, line);) rows.push_back(line);
    return rows;
  }
  // 77 double horizontal lines, as UTF-8.
  static std::string Separator() {
    std::string line;
    for (int i = 0; i < 77; ++i) line += "═";
    return line;
  }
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
  // The setting's two bytes of É are two cells: 0xC3 and 0x89 of code page 437.
  EXPECT_TRUE(PaneShows("Download Path Is: CAF├ë\\  And Upload Path Is: UP\\")) << Pane();
  Keys("2");
  ASSERT_TRUE(PaneShows("Enter The Name Of The First Download:")) << Pane();
  Type("CAFÉ.ZIP");
  Keys("Enter");
  ASSERT_TRUE(PaneShows("Add Another File? (1=Y/2=N)")) << Pane();
  EXPECT_TRUE(PaneShows("Jmodem Command Line Is: JMODEM R1 CAF├ë\\CAFÉ.ZIP")) << Pane();
  Keys("2 Enter");
  ASSERT_TRUE(WaitFor([&] { return Ran(); })) << Pane();
  EXPECT_EQ(Runs(), std::vector<std::string>{"jmodem[R1][CAFÉ\\CAFÉ.ZIP]"});
  // The batch file keeps the bytes as the launcher wrote them: the setting's, then code page 437.
  EXPECT_EQ(testing::ReadWholeFile(dir() / "VARGET.BAT"), "JMODEM R1 CAF\xc3\x89\\CAF\x90.ZIP\r\n");
}

// Rows 7, 22 and 23 as the PC places them, at both common heights: a UTF-8 path counts its bytes.
class StoredBytesInTmux : public NamesInTmux, public ::testing::WithParamInterface<int> {};

TEST_P(StoredBytesInTmux, RowsPlaceEveryStoredByteInACellOfItsOwn) {
  const int rows = GetParam();
  // A transfer that runs until the test lets it end, so that the command line can be read.
  testing::WriteScript(dir() / "JMODEM",
                       "echo \"jmodem[$1][$2]\" >> runs\n"
                       "for i in $(seq 100); do [ -e go ] && exit 0; sleep 0.1; done\n");
  // Row 7 is 81 bytes (80 characters in UTF-8): its last byte wraps to row 8.
  const std::string download(24, 'D');
  testing::WriteFile(dir() / "VARLISK.DAT",
                     "1\r\n9600\r\n" + download + "\\\r\nCAF\xc3\x89\\\r\nFALSE\r\n");
  StartScript(
      "ulimit -c 0; " + NotedRun("unset COMSPEC; LC_ALL=C.UTF-8 VARLISK_COM1='" + pty_.slaveName() +
                                 "' VARLISK_COM2=none '" + program_.string() + "'"),
      80, rows);
  ASSERT_TRUE(PaneShows("Press Selection")) << Pane();
  std::vector<std::string> pane = PaneRows();
  ASSERT_GE(pane.size(), 21u) << Pane();
  EXPECT_EQ(pane[7], "          Download Path Is: " + download + "\\  And Upload Path Is: CAF├ë");
  EXPECT_EQ(pane[8], "\\");
  EXPECT_EQ(pane[9], " " + Separator());
  EXPECT_EQ(pane[10], "               1}  Send A File With Jmodem Protocol");
  Keys("1");
  ASSERT_TRUE(PaneShows("Enter The Name Of The File To Send:")) << Pane();
  // JMODEM S1 (10 bytes), the path (6), the name (26): 42 bytes, one more than row 22 holds
  // behind column 16 and the 24 of "Jmodem Command Line Is: ".
  Type("ABCDEFGHIJKLMNOPQRSTUV.ZIP");
  Keys("Enter");
  ASSERT_TRUE(WaitFor([&] { return Ran(); })) << Pane();
  ASSERT_TRUE(PaneShows("Jmodem Command Line Is:")) << Pane();
  pane = PaneRows();
  ASSERT_GE(pane.size(), 24u) << Pane();
  EXPECT_EQ(pane[22], "") << Pane();
  EXPECT_EQ(pane[23], "Jmodem Command Line Is: JMODEM S1 CAF├ë\\ABCDEFGHIJKLMNOPQRSTUV.ZIP")
      << Pane();
  EXPECT_EQ(Runs(), std::vector<std::string>{"jmodem[S1][CAFÉ\\ABCDEFGHIJKLMNOPQRSTUV.ZIP]"});
  testing::WriteFile(dir() / "go", "");
  ASSERT_TRUE(WaitFor([&] { return Ended(); })) << Pane();
  EXPECT_EQ(ExitStatus(), "0\n");
}

INSTANTIATE_TEST_SUITE_P(Heights, StoredBytesInTmux, ::testing::Values(24, 25),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return "Rows" + std::to_string(info.param);
                         });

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
