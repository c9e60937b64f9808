// One folder, one DOS name, the real programs: the installed interpreter runs, and the installed
// JMODEM sends to plain rz across a socat null modem, the file the launcher's DOS opens by that
// name.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/dos/dos_files.h"
#include "tests/support/files/read_through_dos.h"
#include "tests/support/platform/test_machine.h"
#include "tests/support/process/host_programs.h"
#include "tests/support/process/installed_program_test.h"
#include "tests/support/process/recording_program.h"
#include "tests/support/serial/recorded_null_modem.h"

namespace varlisk {
namespace {

namespace fs = std::filesystem;

// Generous: under load and the sanitizers a ZMODEM session takes a while to get going.
constexpr double kRunSeconds = 90;

std::string BytesOf(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class DosNamesInRealPrograms : public ::testing::Test {
 protected:
  void SetUp() override {
    bin_ = testing::InstallBesideHostPrograms({"socat", "sz", "rz", "cmake"}, dir());
    ASSERT_FALSE(bin_.empty());
    fs::create_directories(work() / "TOOLS");
    fs::create_directories(work() / "Tools");
    fs::create_directories(dir() / "far");
    testing::WriteFile(work() / "tools", "a file, not a folder");
    for (const char* name : {"TOOLS/RUN", "TOOLS/run", "Tools/RUN", "Tools/run"}) {
      testing::WriteRecordingProgram(work() / name, testing::RecordingProgram(name), record());
    }
    line_ = std::make_unique<testing::RecordedNullModem>(dir());
    ASSERT_TRUE(line_->ok());
  }
  const fs::path& dir() const { return folder_.path(); }
  fs::path work() const { return dir() / "work"; }
  fs::path record() const { return dir() / "record"; }

  // The bytes of the file the launcher's DOS opens by this name, or nothing.
  std::optional<std::string> OpenedByDos(const std::string& name) {
    return testing::ReadThroughDos(work().string(), name);
  }

  // The installed interpreter runs a batch file that names the program, then sends it with
  // JMODEM, as the launcher's VARGET.BAT does; plain rz receives it in far/.
  void RunAndSend(const std::string& name) {
    fs::remove(record());
    for (const auto& entry : fs::directory_iterator(dir() / "far")) fs::remove(entry.path());
    testing::WriteFile(work() / "VARGET.BAT", "@" + name + "\r\n@JMODEM S1 " + name + "\r\n");
    testing::Child farEnd(testing::ChildLaunch{.arguments = {"rz", "--binary"},
                                               .folder = dir() / "far",
                                               .input = line_->far(),
                                               .output = line_->far(),
                                               .errors = dir() / "far.err"});
    const char* path = std::getenv("PATH");
    EXPECT_EQ(testing::RunToEnd(
                  {.arguments = {(bin_ / "varlisk-command").string(), "/C", "VARGET.BAT"},
                   .folder = work(),
                   .output = dir() / "interpreter.out",
                   .errors = dir() / "jmodem.err",
                   .environment = {{"PATH", bin_.string() + ":" + (path ? path : "/usr/bin:/bin")},
                                   {"VARLISK_COM1", line_->local().string()}}},
                  kRunSeconds),
              0)
        << BytesOf(dir() / "jmodem.err");
    EXPECT_EQ(farEnd.Wait(kRunSeconds), 0) << BytesOf(dir() / "far.err");
  }

  // The one file rz received, or nothing.
  std::optional<std::string> Received() const {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(dir() / "far")) files.push_back(entry.path());
    if (files.size() != 1) return std::nullopt;
    return BytesOf(files.front());
  }

  testing::TempFolder folder_;
  fs::path bin_;
  std::unique_ptr<testing::RecordedNullModem> line_;
};

TEST_F(DosNamesInRealPrograms, TheLaunchersDosTheInterpreterAndJmodemTakeTheSameFile) {
  const struct {
    const char* name;
    const char* file;  // below work, as written into the fixture
  } cases[] = {
      // "tools" is a file: the folders are TOOLS and Tools, TOOLS first in byte order.
      {"tools\\Run", "TOOLS/RUN"},
      {"tools\\run", "TOOLS/run"},
      {"Tools\\rUN", "Tools/RUN"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string bytes = BytesOf(work() / c.file);
    EXPECT_EQ(OpenedByDos(c.name), bytes);
    RunAndSend(c.name);
    EXPECT_EQ(testing::ReadRecord(record()), std::vector<std::string>{c.file});
    EXPECT_EQ(Received(), bytes);
  }
}

}  // namespace
}  // namespace varlisk
