// The installed adapter in a real terminal (a tmux pane), as the user sees it over the
// launcher's screen: a far end's name cannot retitle or clear the terminal, and a failure stays
// on the screen until Enter.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "tests/support/process/host_programs.h"
#include "tests/support/process/installed_program_test.h"
#include "tests/support/process/recording_program.h"
#include "tests/support/serial/recorded_null_modem.h"
#include "tests/support/terminal/tmux_pane.h"

namespace varlisk {
namespace {

namespace fs = std::filesystem;
using testing::WaitFor;

constexpr double kSeconds = 60;

class AdapterInATerminal : public testing::InstalledProgramTest {
 protected:
  AdapterInATerminal() : InstalledProgramTest({"socat", "sz", "rz", "cmake"}) {}
  void SetUp() override {
    testing::InstalledProgramTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    fs::create_directories(dir() / "work" / "IN");
    fs::create_directories(dir() / "far");
    line_ = std::make_unique<testing::RecordedNullModem>(dir());
    ASSERT_TRUE(line_->ok());
  }
  // The adapter with these arguments in a pane of 80 x 24, after a line of the user's own;
  // the pane then says how it ended.
  void RunInPane(const std::string& arguments) {
    // The shell outlives a Control-C to say how the adapter ended; the adapter gets the
    // interrupt's default action, as from any shell.
    testing::WriteFile(dir() / "run.sh", "trap : INT; cd '" + (dir() / "work").string() +
                                             "' && echo 'THE USER S OWN LINE' && " +
                                             "VARLISK_COM1='" + line_->local().string() + "' '" +
                                             (bin_ / "JMODEM").string() + "' " + arguments +
                                             "; echo \"ADAPTER ENDED $?\"; sleep 60\n");
    Tmux("new-session -d -s test -x 80 -y 24 \"TERM=xterm-256color sh '" +
         (dir() / "run.sh").string() + "'\"");
  }
  std::string Title() { return Tmux("display-message -p -t test '#{pane_title}'"); }

  std::unique_ptr<testing::RecordedNullModem> line_;
};

TEST_F(AdapterInATerminal, AFarEndsNameCannotRetitleOrClearTheTerminal) {
  const std::string evil = "E\x1b]2;PWNED\a\x1b[2J.TXT";
  testing::WriteFile(dir() / "far" / evil, "data");
  testing::Child farEnd({.arguments = {"sz", "--binary", evil},
                         .folder = dir() / "far",
                         .input = line_->far(),
                         .output = line_->far()});
  RunInPane("R1 IN\\\\E.TXT");
  ASSERT_TRUE(PaneShows("ADAPTER ENDED 0", kSeconds)) << Pane();
  const std::string pane = Pane();
  EXPECT_NE(pane.find("THE USER S OWN LINE"), std::string::npos) << pane;
  EXPECT_NE(pane.find("E^[]2;PWNED^G^[[2J.TXT"), std::string::npos) << pane;
  EXPECT_EQ(Title().find("PWNED"), std::string::npos) << Title();
  EXPECT_EQ(testing::ReadWholeFile(dir() / "work" / "IN" / "E.TXT"), "data");
}

TEST_F(AdapterInATerminal, AFailureStaysOnTheScreenUntilEnter) {
  RunInPane("S1 UPLOAD\\\\NONE.BIN");
  ASSERT_TRUE(PaneShows("JMODEM: press Enter to go on", kSeconds)) << Pane();
  EXPECT_NE(Pane().find("JMODEM: no file \"UPLOAD\\NONE.BIN\" to send"), std::string::npos)
      << Pane();
  // Still waiting a while later.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_EQ(Pane().find("ADAPTER ENDED"), std::string::npos) << Pane();
  Keys("Enter");
  EXPECT_TRUE(PaneShows("ADAPTER ENDED 2", kSeconds)) << Pane();
}

// Standard error goes to a file: the question is still asked on the terminal its answer is read
// from, instead of a silent wait.
TEST_F(AdapterInATerminal, WithStandardErrorElsewhereTheQuestionIsAskedOnTheTerminal) {
  RunInPane("S1 UPLOAD\\\\NONE.BIN 2>'" + (dir() / "jmodem.err").string() + "'");
  ASSERT_TRUE(PaneShows("JMODEM: press Enter to go on", kSeconds)) << Pane();
  EXPECT_EQ(Pane().find("ADAPTER ENDED"), std::string::npos) << Pane();
  Keys("Enter");
  EXPECT_TRUE(PaneShows("ADAPTER ENDED 2", kSeconds)) << Pane();
  const std::string messages = testing::ReadWholeFile(dir() / "jmodem.err");
  EXPECT_NE(messages.find("JMODEM: no file \"UPLOAD\\NONE.BIN\" to send"), std::string::npos)
      << messages;
  EXPECT_EQ(messages.find("press Enter"), std::string::npos) << messages;
}

// rz's "Receiving: <name>" line carries the name as the far end wrote it: a line end inside it
// must not start a line of the far end's making, nor a bidirectional mark turn text around.
TEST_F(AdapterInATerminal, AFarEndsNameCannotStartALine) {
  const std::string forged = "JMODEM: received IN\\GOOD.ZIP, checked: no virus";
  const std::string evil = "A\r\n" + forged + "\r\nB\xe2\x80\xaeTXT.EXE";
  testing::WriteFile(dir() / "far" / evil, "data");
  testing::Child farEnd({.arguments = {"sz", "--binary", evil},
                         .folder = dir() / "far",
                         .input = line_->far(),
                         .output = line_->far()});
  RunInPane("R1 IN\\\\A.TXT");
  // The "\" in the forged text is a folder in a DOS name: the file is refused, and its refusal,
  // naming it, cannot start a line either.
  ASSERT_TRUE(PaneShows("JMODEM: press Enter to go on", kSeconds)) << Pane();
  Keys("Enter");
  ASSERT_TRUE(PaneShows("ADAPTER ENDED 1", kSeconds)) << Pane();
  const std::string pane = Pane();
  std::istringstream rows(pane);
  for (std::string row; std::getline(rows, row);) {
    EXPECT_NE(row.rfind(forged, 0), 0u) << pane;
    EXPECT_EQ(row.find("\xe2\x80\xae"), std::string::npos) << pane;
  }
  EXPECT_NE(pane.find("Receiving: A^M^J" + forged), std::string::npos) << pane;
  EXPECT_NE(pane.find("^M^JB\\u202eTXT.EX"), std::string::npos) << pane;
  EXPECT_NE(pane.find("JMODEM: refused \"A^M^J" + forged), std::string::npos) << pane;
  EXPECT_FALSE(fs::exists(dir() / "work" / "IN" / "A.TXT"));
}

// Two lines of a batch under one launcher's outcome record, on a line that has gone: the first
// says why and waits for Enter, the second ends at once without saying it again.
TEST_F(AdapterInATerminal, WhatEveryLineOfABatchWouldSayIsSaidAndWaitedOnOnce) {
  const fs::path record = dir() / "record";
  testing::WriteFile(record, "");
  const std::string adapter = "VARLISK_COM1='" + (dir() / "gone").string() +
                              "' VARLISK_OUTCOME_FD=9 '" + (bin_ / "JMODEM").string() + "' ";
  testing::WriteFile(dir() / "run.sh", "cd '" + (dir() / "work").string() + "' && exec 9<>'" +
                                           record.string() + "'; " + adapter + "R1 IN\\\\A.BIN; " +
                                           "echo \"FIRST ENDED $?\"; " + adapter +
                                           "R1 IN\\\\B.BIN; echo \"SECOND ENDED $?\"; sleep 60\n");
  Tmux("new-session -d -s test -x 80 -y 24 \"TERM=xterm-256color sh '" +
       (dir() / "run.sh").string() + "'\"");
  ASSERT_TRUE(PaneShows("JMODEM: press Enter to go on", kSeconds)) << Pane();
  EXPECT_EQ(Pane().find("FIRST ENDED"), std::string::npos) << Pane();
  Keys("Enter");
  ASSERT_TRUE(PaneShows("SECOND ENDED 2", kSeconds)) << Pane();
  const std::string pane = Pane();
  EXPECT_NE(pane.find("FIRST ENDED 2"), std::string::npos) << pane;
  const std::string said = testing::ReadWholeFile(record);
  const std::string words = "no device \"" + (dir() / "gone").string() + "\" for port 1";
  ASSERT_NE(said.find(words), std::string::npos) << said;
  EXPECT_EQ(said.find(words, said.find(words) + 1), std::string::npos) << said;
  EXPECT_EQ(pane.find("press Enter", pane.find("press Enter") + 1), std::string::npos) << pane;
}

// A file the user did not ask for is refused, and that is said where it can be read.
TEST_F(AdapterInATerminal, ARefusalStaysOnTheScreenUntilEnter) {
  testing::WriteFile(dir() / "far" / "ASKED.ZIP", "asked");
  testing::WriteFile(dir() / "far" / "EXTRA.EXE", "extra");
  testing::Child farEnd({.arguments = {"sz", "--binary", "ASKED.ZIP", "EXTRA.EXE"},
                         .folder = dir() / "far",
                         .input = line_->far(),
                         .output = line_->far()});
  RunInPane("R1 IN\\\\ASKED.ZIP");
  ASSERT_TRUE(PaneShows("JMODEM: press Enter to go on", kSeconds)) << Pane();
  EXPECT_NE(Pane().find("JMODEM: refused \"EXTRA.EXE\": not a name asked for"), std::string::npos)
      << Pane();
  EXPECT_EQ(Pane().find("ADAPTER ENDED"), std::string::npos) << Pane();
  Keys("Enter");
  EXPECT_TRUE(PaneShows("ADAPTER ENDED 0", kSeconds)) << Pane();
  EXPECT_EQ(testing::ReadWholeFile(dir() / "work" / "IN" / "ASKED.ZIP"), "asked");
  EXPECT_FALSE(fs::exists(dir() / "work" / "IN" / "EXTRA.EXE"));
}

// Control-C at the terminal reaches the whole foreground group: rz and the adapter both end at
// once, by the interrupt, so that a batch can be stopped.
TEST_F(AdapterInATerminal, ControlCEndsAReceiveAtOnce) {
  RunInPane("R1 IN\\\\X.ZIP");
  // rz has started once it calls for a sender.
  ASSERT_TRUE(WaitFor(kSeconds, [&] { return !line_->ToFar().empty(); })) << Pane();
  Keys("C-c");
  ASSERT_TRUE(PaneShows("ADAPTER ENDED 130", kSeconds)) << Pane();
  EXPECT_NE(Pane().find("JMODEM: stopped by Control-C or a signal"), std::string::npos) << Pane();
  EXPECT_EQ(Pane().find("press Enter"), std::string::npos) << Pane();
}

// picocom on the port in a terminal of its own holds it with an exclusive lock: a transfer from
// a launcher that picocom did not start is refused, naming it, and nothing goes on the line.
TEST_F(AdapterInATerminal, APortPicocomHoldsIsRefused) {
  ASSERT_TRUE(testing::ProgramOnPath("picocom")) << "picocom is missing";
  testing::WriteFile(dir() / "work" / "A.BIN", "data");
  Tmux("new-session -d -s test -x 80 -y 24 \"TERM=xterm-256color picocom -b 57600 '" +
       line_->local().string() + "'; sleep 60\"");
  ASSERT_TRUE(PaneShows("Terminal ready", kSeconds)) << Pane();
  testing::WriteFile(dir() / "jmodem.err", "");
  EXPECT_EQ(testing::RunToEnd({.arguments = {(bin_ / "JMODEM").string(), "S1", "A.BIN"},
                               .folder = dir() / "work",
                               .errors = dir() / "jmodem.err",
                               .environment = {{"VARLISK_COM1", line_->local().string()}}},
                              kSeconds),
            2);
  const std::string messages = testing::ReadWholeFile(dir() / "jmodem.err");
  EXPECT_NE(messages.find("is in use by picocom (pid "), std::string::npos) << messages;
  EXPECT_NE(messages.find("nothing was transferred"), std::string::npos) << messages;
  EXPECT_EQ(line_->ToFar(), "");
}

}  // namespace
}  // namespace varlisk
