// The first `./scripts/run` of a fresh clone: it builds only what the demo runs (not every test,
// benchmark and fuzz driver) and says what to press and type before the screen starts. Run on
// a copy of the scripts and demo files, with a cmake that records what it is asked and stand-ins
// for the built programs, so nothing is built and the tree is not touched.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/process/host_programs.h"
#include "tests/support/process/recording_program.h"
#include "tests/support/process/source_tree.h"
#include "tests/support/terminal/tmux_pane.h"

namespace varlisk {
namespace {

namespace fs = std::filesystem;
using testing::ReadWholeFile;
using testing::WriteFile;

void WriteScript(const fs::path& path, const std::string& body) {
  WriteFile(path, "#!/bin/sh\n" + body);
  fs::permissions(path, fs::perms::owner_all, fs::perm_options::add);
}

TEST(DemoRun, BuildsOnlyWhatTheDemoRunsAndSaysWhatToTypeFirst) {
  const fs::path source = testing::SourceFolder();
  if (source.empty()) GTEST_SKIP() << "VARLISK_BUILD_DIR is not set (run through ctest)";
  testing::TempFolder folder;
  const fs::path root = folder.path() / "clone";
  fs::create_directories(root / "scripts");
  for (const char* script : {"run", "demo"}) {
    fs::copy_file(source / "scripts" / script, root / "scripts" / script);
  }
  fs::copy(source / "demo", root / "demo", fs::copy_options::recursive);
  WriteScript(root / "scripts" / "ensure-packages", "exit 0\n");
  // cmake records its arguments, one run per line.
  const fs::path stubs = folder.path() / "stubs";
  fs::create_directories(stubs);
  WriteScript(stubs / "cmake", "echo \"$*\" >> '" + (folder.path() / "cmake.log").string() + "'\n");
  // The built programs: the demo's line gives a device, the launcher says that it ran.
  const fs::path build = folder.path() / "build";
  fs::create_directories(build / "launcher");
  WriteScript(build / "launcher" / "varlisk-demo-line", "echo /dev/null\nexec sleep 30\n");
  WriteScript(build / "launcher" / "varlisk", "echo LAUNCHER RAN\n");
  fs::create_directories(build / "tools");
  WriteScript(build / "tools" / "JMODEM", "exit 0\n");

  const int status = testing::RunToEnd({.arguments = {(root / "scripts" / "run").string()},
                                        .output = folder.path() / "out",
                                        .errors = folder.path() / "err",
                                        .environment = {{"PATH", stubs.string() + ":/usr/bin:/bin"},
                                                        {"VARLISK_BUILD", build.string()},
                                                        {"VARLISK_COM1", std::nullopt}}},
                                       60);
  EXPECT_EQ(status, 0) << ReadWholeFile(folder.path() / "err");

  const std::string cmake = ReadWholeFile(folder.path() / "cmake.log");
  const std::string buildCall = "--build " + build.string() + " -j ";
  const size_t at = cmake.find(buildCall);
  ASSERT_NE(at, std::string::npos) << cmake;
  const std::string line = cmake.substr(at, cmake.find('\n', at) - at);
  EXPECT_NE(line.find(" --target varlisk varlisk-command JMODEM varlisk-demo-line"),
            std::string::npos)
      << line;
  // One build call, and it names its targets: nothing else is built.
  EXPECT_EQ(cmake.find("--build", at + 1), std::string::npos) << cmake;

  const std::string out = ReadWholeFile(folder.path() / "out");
  const size_t hint = out.find(
      "Demo: press 1 and type HELLO.TXT Enter to send it; press 2 and type ONE.TXT Enter 1 Enter "
      "TWO.TXT Enter 2 Enter to receive two files; 3 ends.\n");
  const size_t ran = out.find("LAUNCHER RAN");
  ASSERT_NE(hint, std::string::npos) << out;
  ASSERT_NE(ran, std::string::npos) << out;
  EXPECT_LT(hint, ran);
  EXPECT_NE(out.find("Control-C at a name prompt ends it after the report's key"),
            std::string::npos)
      << out;
}

}  // namespace
}  // namespace varlisk
