// The README's entries for minicom and picocom, taken from it as they stand, with only the
// placeholders it marks (<...>) filled in as a user fills them: each starts Varlisk on the
// communications program's port from the program's own menu, and the program has its line again
// afterwards. A recipe whose words changed without its test is caught here, not by a user.

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
#include <string>

#include "tests/support/process/host_programs.h"
#include "tests/support/process/installed_program_test.h"
#include "tests/support/process/recording_program.h"
#include "tests/support/process/source_tree.h"
#include "tests/support/terminal/tmux_pane.h"

namespace varlisk {
namespace {

namespace fs = std::filesystem;
using testing::WaitFor;
using testing::WriteFile;

// The recipe with each placeholder replaced by its value; an unknown one is left for the caller
// to find.
std::string Filled(std::string recipe, const std::map<std::string, std::string>& values) {
  for (const auto& [placeholder, value] : values) {
    for (size_t at = recipe.find(placeholder); at != std::string::npos;
         at = recipe.find(placeholder, at + value.size())) {
      recipe.replace(at, placeholder.size(), value);
    }
  }
  return recipe;
}

class ReadmeRecipes : public testing::InstalledProgramTest {
 protected:
  explicit ReadmeRecipes(std::vector<std::string> programs = {"socat", "cmake"})
      : InstalledProgramTest(std::move(programs)) {}
  void SetUp() override {
    testing::InstalledProgramTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    const fs::path source = testing::SourceFolder();
    ASSERT_FALSE(source.empty()) << "no build named (run through ctest)";
    readme_ = testing::ReadWholeFile(source / "README.md");
    ASSERT_FALSE(readme_.empty());
    settings_ = dir() / "settings";
    fs::create_directories(settings_);
    // A download path of its own, so that the screen shows which settings were read.
    WriteFile(settings_ / "VARLISK.DAT", "1\r\n57600\r\nRECIPE\\\r\nUP\\\r\nTRUE\r\n");
  }
  // A recipe as the README gives it: it marks what the user fills in, and names no folder of a
  // user the reader is not.
  std::string Recipe(const std::string& text) {
    EXPECT_NE(text.find('<'), std::string::npos) << text;
    EXPECT_EQ(text.find("/home/"), std::string::npos) << text;
    return text;
  }
  void ExpectAllFilledIn(const std::string& filled) {
    EXPECT_FALSE(std::regex_search(filled, std::regex("<[A-Z ]+>"))) << filled;
  }
  void ExpectTheMenuOnThePort() {
    ASSERT_TRUE(PaneShows("Press Selection (1, 2, 3) to Begin Jmodem Transfer")) << Pane();
    EXPECT_NE(Pane().find("Download Path Is: RECIPE\\  And Upload Path Is: UP\\"),
              std::string::npos)
        << Pane();
  }

  std::string readme_;
  fs::path settings_;
};

class MinicomRecipe : public ReadmeRecipes {
 protected:
  MinicomRecipe() : ReadmeRecipes({"minicom", "socat", "cmake"}) {}
};

TEST_F(MinicomRecipe, TheReadmesEntryStartsVarliskFromTheDownloadList) {
  const std::string recipe = Recipe(testing::CodeBlockAfter(readme_, "### minicom"));
  ASSERT_NE(recipe.find("pu pprog11"), std::string::npos) << recipe;
  const std::string entry =
      Filled(recipe, {{"<BIN>", bin_.string()}, {"<FOLDER>", settings_.string()}});
  ExpectAllFilledIn(entry);
  testing::NullModem line(dir(), "recipe-line-" + std::to_string(getpid()), "far-end");
  ASSERT_TRUE(line.ok());
  // The user's set-up holds the port already; the entry is added to it.
  fs::create_directories(dir() / "home");
  WriteFile(dir() / "home" / ".minirc.varlisk", "pu port             " + line.local().string() +
                                                    "\npu baudrate         57600\n"
                                                    "pu rtscts           No\n" +
                                                    entry);
  // As the README starts it: `minicom NAME`. 80x26: the launcher's 25 rows and the status line.
  StartScript("cd '" + dir().string() + "' && HOME='" + (dir() / "home").string() +
                  "' TERM=xterm-256color minicom varlisk; sleep 60",
              80, 26, "env -u MINICOM -u COMSPEC -u VARLISK_COM1");
  ASSERT_TRUE(PaneShows("CTRL-A Z for help")) << Pane();
  Tmux("send-keys -t test C-a r");
  ASSERT_TRUE(PaneShows("[Download]")) << Pane();
  // Down to the entry named in the README's pname line.
  std::istringstream rows(Pane());
  int steps = -1;
  for (std::string row; std::getline(rows, row);) {
    if (row.find("[Download]") != std::string::npos) {
      steps = 0;
    } else if (steps >= 0 && row.find("varlisk") != std::string::npos) {
      break;
    } else if (steps >= 0) {
      ++steps;
    }
  }
  ASSERT_GE(steps, 0) << Pane();
  for (int i = 0; i < steps; ++i) Tmux("send-keys -t test Down");
  Tmux("send-keys -t test Enter");
  ExpectTheMenuOnThePort();
  if (HasFatalFailure()) return;
  Tmux("send-keys -t test 3");
  EXPECT_TRUE(WaitFor(kSeconds, [&] {
    const std::string pane = Pane();
    return pane.find("CTRL-A Z for help") != std::string::npos &&
           pane.find("Press Selection") == std::string::npos;
  })) << Pane();
}

class PicocomRecipe : public ReadmeRecipes {
 protected:
  PicocomRecipe() : ReadmeRecipes({"picocom", "socat", "cmake"}) {}
  // Runs the command line in a pane with the installed programs on PATH, then the README's
  // steps: C-a C-s, Enter at the file prompt; the menu, 3, and picocom back on its line.
  void RunFromPicocom(const std::string& command, const std::string& folderVariable) {
    StartScript("cd '" + dir().string() + "' && HOME='" + dir().string() + "' PATH='" +
                    bin_.string() + ":/usr/local/bin:/usr/bin:/bin' " + folderVariable +
                    " TERM=xterm-256color " + command + "; sleep 60",
                80, 25, "env -u COMSPEC -u VARLISK_COM1 -u VARLISK_FOLDER");
    ASSERT_TRUE(PaneShows("Terminal ready")) << Pane();
    Tmux("send-keys -t test C-a C-s");
    ASSERT_TRUE(PaneShows("*** file:")) << Pane();
    Tmux("send-keys -t test Enter");
    ExpectTheMenuOnThePort();
    if (HasFatalFailure()) return;
    Tmux("send-keys -t test 3");
    EXPECT_TRUE(PaneShows("*** exit status: 0 ***")) << Pane();
  }
};

TEST_F(PicocomRecipe, TheReadmesCommandStartsVarliskFromItsSendCommand) {
  const std::string recipe = Recipe(testing::CodeBlockAfter(readme_, "### picocom"));
  ASSERT_EQ(recipe.rfind("picocom --send-cmd varlisk-picocom", 0), 0u) << recipe;
  testing::NullModem line(dir(), "recipe-line-" + std::to_string(getpid()), "far-end");
  ASSERT_TRUE(line.ok());
  std::string command = Filled(recipe, {{"<DEVICE>", line.local().string()}});
  ExpectAllFilledIn(command);
  command.erase(command.find_last_not_of('\n') + 1);
  RunFromPicocom(command, "VARLISK_FOLDER='" + settings_.string() + "'");
}

// The folder given on picocom's command line instead of VARLISK_FOLDER, in the README's words.
TEST_F(PicocomRecipe, TheReadmesFolderOptionNamesTheSettingsFolder) {
  // Markdown runs a code span over its line break as one blank.
  const std::smatch found = [&] {
    std::smatch match;
    std::regex_search(readme_, match, std::regex("`(--send-cmd\\s+'varlisk-picocom[^`]*)`"));
    return match;
  }();
  ASSERT_FALSE(found.empty()) << "no --send-cmd with a folder in the README";
  const std::string option =
      Recipe(std::regex_replace(found[1].str(), std::regex("\\s+"), std::string(" ")));
  testing::NullModem line(dir(), "recipe-line-" + std::to_string(getpid()), "far-end");
  ASSERT_TRUE(line.ok());
  const std::string filled = Filled(option, {{"<FOLDER>", settings_.string()}});
  ExpectAllFilledIn(filled);
  RunFromPicocom("picocom " + filled + " -b 57600 '" + line.local().string() + "'", "");
}

}  // namespace
}  // namespace varlisk
