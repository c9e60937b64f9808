/*
 * Reads process facts from /proc; the state, liveness and descendant queries all rest on
 * ReadHostProcess. Each answer is a snapshot, and a process may end right after it or between two
 * reads.
 */
#include "tests/support/process/host_processes.h"

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace varlisk::testing {

namespace fs = std::filesystem;

std::optional<HostProcess> ReadHostProcess(int pid) {
  if (pid <= 0) return std::nullopt;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  if (!std::getline(stat, text)) return std::nullopt;
  // The state follows the name, which is in parentheses and may itself hold blanks.
  const size_t open = text.find('(');
  // The search runs from the end because the name may hold parentheses: "12 (a) b) S 1" gives the
  // name "a) b", state S and parent 1.
  const size_t close = text.rfind(')');
  if (open == std::string::npos || close == std::string::npos || close < open) {
    return std::nullopt;
  }
  HostProcess process;
  process.pid = pid;
  process.command = text.substr(open + 1, close - open - 1);
  std::istringstream rest(text.substr(close + 1));
  if (!(rest >> process.state >> process.parent)) return std::nullopt;
  return process;
}

bool ProcessAlive(int pid) {
  const std::optional<HostProcess> process = ReadHostProcess(pid);
  return process && process->state != 'Z';
}

char ProcessState(int pid) {
  const std::optional<HostProcess> process = ReadHostProcess(pid);
  return process ? process->state : 0;
}

std::vector<HostProcess> Descendants(int root) {
  std::multimap<int, HostProcess> children;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    // Entries such as "self" are not process numbers and would make stoi throw.
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::optional<HostProcess> process = ReadHostProcess(std::stoi(name));
    // A process can vanish between the listing and this read.
    if (!process || process->state == 'Z') continue;
    children.insert({process->parent, *process});
  }
  std::vector<HostProcess> found;
  // A process is pushed only once it is in found, so parents come before their children; root
  // itself is not reported.
  std::vector<int> next = {root};
  while (!next.empty()) {
    const int parent = next.back();
    next.pop_back();
    for (auto [at, end] = children.equal_range(parent); at != end; ++at) {
      found.push_back(at->second);
      next.push_back(at->second.pid);
    }
  }
  return found;
}

int EndedProcessNumber() {
  const pid_t gone = fork();
  // _exit skips the exit handlers and stream buffers copied from the test.
  if (gone == 0) _exit(0);
  // Without this wait the child would stay a zombie and keep its number.
  if (gone > 0) waitpid(gone, nullptr, 0);
  return gone;
}

}  // namespace varlisk::testing
