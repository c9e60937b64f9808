// varlisk-command started with standard descriptors closed: the program it runs finds 0, 1 and 2
// open (on /dev/null), so the files that program opens (a serial line) never take their numbers.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/process/program_run.h"
#include "tests/support/process/recording_program.h"
#include "tests/support/terminal/tmux_pane.h"

namespace varlisk::command {
namespace {

namespace fs = std::filesystem;

struct ClosedCase {
  const char* name;
  std::vector<int> closed;
};

void PrintTo(const ClosedCase& c, std::ostream* os) {
  *os << c.name;
}

const ClosedCase kClosedCases[] = {
    {"Input", {0}},
    {"Output", {1}},
    {"Error", {2}},
    {"All", {0, 1, 2}},
};

class InterpreterClosedDescriptorsTest : public ::testing::TestWithParam<ClosedCase> {};

TEST_P(InterpreterClosedDescriptorsTest, TheProgramFindsThemOpen) {
  const fs::path interpreter = varlisk::testing::BuiltProgram("launcher/varlisk-command");
  if (interpreter.empty()) GTEST_SKIP() << "varlisk-command is not built";
  varlisk::testing::TempFolder folder;
  varlisk::testing::WriteScript(folder / "OPEN",
                                "open=\nfor fd in 0 1 2; do [ -e /proc/$$/fd/$fd ] && "
                                "open=$open$fd; done\necho \"$open\" >> '" +
                                    (folder / "record").string() + "'\n");
  // Through a batch file too: the interpreter opens it while the descriptors would be free.
  varlisk::testing::WriteFile(folder / "GO.BAT", "OPEN\r\nOPEN\r\n");

  for (const char* line : {"OPEN", "GO.BAT"}) {
    varlisk::testing::ProgramStart start;
    start.program = interpreter;
    start.arguments = {"/C", line};
    start.folder = folder.path();
    start.closed = GetParam().closed;
    varlisk::testing::RunningProgram run(start);
    ASSERT_TRUE(run.started());
    EXPECT_EQ(run.Wait(), std::optional<int>(0)) << line;
  }
  EXPECT_EQ(varlisk::testing::ReadRecord(folder / "record"),
            (std::vector<std::string>{"012", "012", "012"}));
}

INSTANTIATE_TEST_SUITE_P(Closed, InterpreterClosedDescriptorsTest,
                         ::testing::ValuesIn(kClosedCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace varlisk::command
