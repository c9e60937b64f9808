#include "tests/support/serial/lock_files.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

namespace varlisk::testing {
namespace {

namespace fs = std::filesystem;

// The process a lock file names: ten ASCII digits and a line end, or a binary 32-bit number.
int LockFileProcess(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (text.size() == sizeof(int32_t)) {
    int32_t pid = 0;
    std::memcpy(&pid, text.data(), sizeof pid);
    return pid;
  }
  return std::atoi(text.c_str());
}

}  // namespace

std::string LockFileText(int pid) {
  char text[16];
  std::snprintf(text, sizeof text, "%10d\n", pid);
  return text;
}

void RemoveLockFilesOf(const std::vector<int>& pids) {
  if (pids.empty()) return;
  // /var/lock is a link to /run/lock on most hosts: the same file is met once, or twice harmlessly.
  for (const char* folder : {"/run/lock", "/var/lock"}) {
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
      if (entry.path().filename().string().rfind("LCK..", 0) != 0) continue;
      const int pid = LockFileProcess(entry.path());
      if (pid > 0 && std::find(pids.begin(), pids.end(), pid) != pids.end()) {
        fs::remove(entry.path(), error);
      }
    }
  }
}

}  // namespace varlisk::testing
