// One folder, one DOS name, three programs: the launcher's DOS opens, the interpreter runs and
// the adapter sends the same host file, because all three find names by the one lookup. Here
// (the adapter's suite) all three programs' lookups link together.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "command/interpreter.h"
#include "platform/dos/dos_files.h"
#include "tests/support/files/read_through_dos.h"
#include "tests/support/platform/test_machine.h"
#include "tests/support/process/recording_program.h"
#include "tools/jmodem/dos_names.h"

namespace varlisk {
namespace {

namespace fs = std::filesystem;
using testing::ReadRecord;
using testing::RecordingProgram;
using testing::TempFolder;

std::string BytesOf(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Folders and files whose names differ only in case, and "tools", a file where a folder is
// looked for. Each program records the label it was written with.
class DosNamesAcrossProgramsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(work() / "TOOLS");
    fs::create_directories(work() / "Tools");
    testing::WriteFile(work() / "tools", "a file, not a folder");
    for (const char* name : {"TOOLS/RUN", "TOOLS/run", "Tools/RUN", "Tools/run"}) {
      testing::WriteRecordingProgram(work() / name, RecordingProgram(name), record());
    }
    previous_ = fs::current_path();
    fs::current_path(work());
  }
  void TearDown() override { fs::current_path(previous_); }

  fs::path work() const { return folder_ / "work"; }
  fs::path record() const { return folder_ / "record"; }

  // The bytes of the file the launcher's DOS opens by this name, or nothing.
  std::optional<std::string> OpenedByDos(const std::string& name) {
    return testing::ReadThroughDos(work().string(), name);
  }

  // The label of the program the interpreter runs for this command, or nothing.
  std::optional<std::string> RunByInterpreter(const std::string& name) {
    fs::remove(record());
    std::ostringstream out;
    command::Interpreter interpreter(out, command::LookupPlaces{work().string(), ""});
    interpreter.RunLine(name);
    const std::vector<std::string> ran = ReadRecord(record());
    if (ran.size() != 1) return std::nullopt;
    return ran.front();
  }

  // The host file the adapter sends for this path, found as its send finds it, or nothing.
  std::optional<fs::path> SentByAdapter(const std::string& name) {
    const jmodem::DosPath path = jmodem::SplitDosPath(name);
    const std::optional<std::string> folder = jmodem::FindFolder(path.folder);
    if (!folder) return std::nullopt;
    const std::optional<std::string> entry = jmodem::FindEntry(*folder, path.name);
    if (!entry) return std::nullopt;
    return fs::path(jmodem::JoinHostPath(*folder, *entry));
  }

  TempFolder folder_;
  fs::path previous_;
};

TEST_F(DosNamesAcrossProgramsTest, AllThreeFindTheSameFile) {
  std::string absolute = work().string();
  for (char& c : absolute) {
    if (c == '/') c = '\\';
  }
  const struct {
    std::string name;
    std::optional<std::string> file;  // below work, as written into the fixture
  } cases[] = {
      // "tools" is a file: the folders are TOOLS and Tools, TOOLS first in byte order.
      {"tools\\Run", "TOOLS/RUN"},
      {"tools\\run", "TOOLS/run"},
      {"Tools\\rUN", "Tools/RUN"},
      {"TOOLS/run", "TOOLS/run"},
      {absolute + "\\tools\\RUN", "TOOLS/RUN"},
      {"gone\\RUN", std::nullopt},
      {"Tools\\gone", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<std::string> opened = OpenedByDos(c.name);
    const std::optional<std::string> ran = RunByInterpreter(c.name);
    const std::optional<fs::path> sent = SentByAdapter(c.name);
    if (!c.file) {
      EXPECT_EQ(opened, std::nullopt);
      EXPECT_EQ(ran, std::nullopt);
      EXPECT_EQ(sent, std::nullopt);
      continue;
    }
    EXPECT_EQ(opened, BytesOf(work() / *c.file));
    EXPECT_EQ(ran, *c.file);
    ASSERT_TRUE(sent.has_value());
    EXPECT_TRUE(fs::equivalent(*sent, work() / *c.file)) << sent->string();
  }
}

}  // namespace
}  // namespace varlisk
