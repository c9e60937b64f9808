/*
 * Drives the built launcher inside a tmux server private to the test process. SetUp skips or names
 * the server's socket, StartScript opens the session, and the tests then send keys and poll the
 * captured screen until the expected text shows. Commands to tmux pass through Tmux and the shell,
 * so their arguments must already be quoted. TearDown ends the server and waits for the programs
 * that ran in its panes.
 */
#include "tests/support/terminal/tmux_pane.h"

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include "tests/support/process/host_processes.h"
#include "tests/support/process/program_run.h"
#include "tests/support/serial/lock_files.h"

namespace varlisk::testing {

std::string CommandOutput(const std::string& command) {
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    size_t count;
    while ((count = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, count);
    pclose(pipe);
  }
  return out;
}

std::string ReadWholeFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  return content.str();
}

size_t Occurrences(const std::string& text, const std::string& part) {
  size_t count = 0;
  // Moving on by one character lets matches overlap: "aa" is found twice in "aaa".
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

bool WaitFor(const std::function<bool()>& done) {
  // 250 rounds of 20 ms make five seconds; the time done() itself takes comes on top.
  for (int i = 0; i < 250; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

bool WaitFor(double seconds, const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() +
                        std::chrono::milliseconds(static_cast<int>(seconds * 1000));
  // The condition is tried before the clock is looked at, so done() runs at least once even with a
  // limit of zero.
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

void TmuxProgramTest::SetUp() {
  if (std::system("command -v tmux >/dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is not installed";
  const char* buildDir = std::getenv("VARLISK_BUILD_DIR");
  if (buildDir == nullptr) GTEST_SKIP() << "VARLISK_BUILD_DIR is not set (run through ctest)";
  program_ = std::filesystem::path(buildDir) / "launcher" / "varlisk";
  if (!std::filesystem::exists(program_)) GTEST_SKIP() << "the launcher is not built: " << program_;
  // Set last, after every skip: an empty socket_ tells TearDown that there is no server to stop.
  // The process id keeps test processes running side by side on separate servers.
  socket_ = "varlisk-test-" + std::to_string(getpid());
}

namespace {

// The parent of each process, read from /proc.
std::map<int, int> ParentsOfProcesses() {
  std::map<int, int> parents;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string text;
    // A process may end between the listing and this read; it is then left out.
    if (!std::getline(stat, text)) continue;
    // After the name in parentheses (which may hold anything): the state, then the parent.
    const size_t close = text.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(text.substr(close + 1));
    char state = 0;
    int parent = 0;
    if (rest >> state >> parent) parents[std::stoi(name)] = parent;
  }
  return parents;
}

// These processes and all their descendants.
std::vector<int> WithDescendants(std::vector<int> pids) {
  const std::map<int, int> parents = ParentsOfProcesses();
  std::set<int> all(pids.begin(), pids.end());
  // The list grows while it is walked, hence the index and the size read anew each round. With 11
  // a child of 10 and 12 a child of 11, starting from 10 gives 10, 11, 12. The set keeps a process
  // from being added twice.
  for (size_t i = 0; i < pids.size(); ++i) {
    for (const auto& [pid, parent] : parents) {
      if (parent == pids[i] && all.insert(pid).second) pids.push_back(pid);
    }
  }
  return pids;
}

}  // namespace

void TmuxProgramTest::TearDown() {
  if (socket_.empty()) return;
  // The panes' programs, gathered before the server goes, and waited for: one still on its way
  // out (minicom, with its lock file) would hold a pseudo-terminal's number that the next test's
  // pair may be given.
  std::vector<int> panes;
  std::istringstream listed(Tmux("list-panes -a -F '#{pane_pid}' 2>/dev/null"));
  for (int pid = 0; listed >> pid;) panes.push_back(pid);
  // Must come before kill-server: once a parent has gone, its children get another parent and can
  // no longer be traced to a pane.
  const std::vector<int> programs = WithDescendants(panes);
  Tmux("kill-server >/dev/null 2>&1");
  const auto allGone = [&] {
    for (int pid : programs) {
      if (ProcessAlive(pid)) return false;
    }
    return true;
  };
  // A stopped program, or one that ignores the hang-up, is ended outright.
  if (!WaitFor(2, allGone)) {
    for (int pid : programs) {
      if (ProcessAlive(pid)) kill(pid, SIGKILL);
    }
    // SIGKILL takes effect a little later, so the processes are waited for again before their lock
    // files are removed.
    WaitFor(5, allGone);
  }
  // minicom takes seconds to drop its line after a hang-up: one killed meanwhile leaves its lock.
  RemoveLockFilesOf(programs);
}

bool TmuxProgramTest::PaneShows(const std::string& text, double seconds) {
  return WaitFor(seconds, [&] { return Pane().find(text) != std::string::npos; });
}

// A failed ASSERT returns from this method only, so the calling test goes on unless it checks for
// a fatal failure itself.
void TmuxProgramTest::EnterTwoDownloads(const std::string& first, const std::string& second) {
  ASSERT_TRUE(PaneShows("Press Selection")) << Pane();
  Keys("2");
  ASSERT_TRUE(PaneShows("Enter The Name Of The First Download:")) << Pane();
  Keys(first + " Enter");
  ASSERT_TRUE(PaneShows("Add Another File? (1=Y/2=N)")) << Pane();
  Keys("1 Enter");
  ASSERT_TRUE(PaneShows("Enter The Name Of The Second Download:")) << Pane();
  Keys(second + " Enter");
  // The question is still on the screen from the first name, so finding it proves nothing. Its
  // last appearance must come after the second name: with the question at 100 and the name at 200
  // the wait goes on, and a new question at 240 ends it.
  ASSERT_TRUE(WaitFor([&] {
    const std::string pane = Pane();
    return pane.rfind("Add Another File?") > pane.find(second);
  })) << Pane();
}

// Two shells read this line: the double quotes are for the one that starts tmux, the single quotes
// around the path for the one tmux starts in the pane. So environment must not hold a double
// quote. It stands inside the pane's command because tmux sets TERM for its panes itself.
void TmuxProgramTest::StartScript(const std::string& script, int columns, int rows,
                                  const std::string& environment) {
  const std::filesystem::path file = dir() / "run.sh";
  WriteFile(file, script + "\n");
  const std::string shell = environment.empty() ? "sh" : environment + " sh";
  Tmux("new-session -d -s test -x " + std::to_string(columns) + " -y " + std::to_string(rows) +
       " \"" + shell + " '" + file.string() + "'\"");
}

std::string TmuxProgramTest::NotedRun(const std::string& command) const {
  // If the folder change or the first stty fails, the command is not run and rc holds that
  // failure's status. The echo must directly follow the command, or $? would belong to something
  // else.
  return "cd '" + dir().string() + "' && stty -g > before && " + command +
         "; echo $? > rc; stty -g > after; sleep 60";
}

std::string TmuxProgramTest::Tmux(const std::string& arguments) {
  // An empty configuration file keeps the user's own tmux settings out of the test.
  return CommandOutput("tmux -L " + socket_ + " -f /dev/null " + arguments);
}

}  // namespace varlisk::testing
