#include "platform/host/process/child_start.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sys/prctl.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>

extern char** environ;

namespace varlisk::host {

namespace {

// PATH when the environment has none, as the host's own lookup takes it.
constexpr char kDefaultSearchPath[] = "/bin:/usr/bin";

// Everything the child side needs, made before the fork: between fork and exec nothing may
// allocate.
struct Prepared {
  std::vector<std::string> candidates;  // the files to try, in order
  std::vector<char*> argv;
  std::vector<char*> envp;
  char** environment = environ;
  sigset_t defaults;
  int descriptorLimit = 1024;
};

std::vector<char*> Pointers(const std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  pointers.reserve(texts.size() + 1);
  for (const std::string& text : texts) pointers.push_back(const_cast<char*>(text.c_str()));
  pointers.push_back(nullptr);
  return pointers;
}

std::string SearchPathOf(const ChildStart& start) {
  if (start.environment) {
    for (const std::string& entry : *start.environment) {
      if (entry.compare(0, 5, "PATH=") == 0) return entry.substr(5);
    }
    return kDefaultSearchPath;
  }
  const char* ours = std::getenv("PATH");
  return ours != nullptr ? ours : kDefaultSearchPath;
}

// The files a shell would try for the program, in its order; an empty folder of PATH is ours.
std::vector<std::string> CandidatesOf(const ChildStart& start) {
  if (!start.path.empty()) return {start.path};
  const std::string& name = start.arguments[0];
  if (name.empty() || name.find('/') != std::string::npos) return {name};
  std::vector<std::string> candidates;
  const std::string search = SearchPathOf(start);
  size_t from = 0;
  for (;;) {
    const size_t colon = search.find(':', from);
    const std::string folder = search.substr(from, colon - from);
    candidates.push_back(folder.empty() ? name : folder + "/" + name);
    if (colon == std::string::npos) break;
    from = colon + 1;
  }
  return candidates;
}

// In the child: a descriptor meant for 0, 1 or 2 that sits on another of them is moved out of
// the way first, so that putting one in place cannot close another still to be put.
bool PutStandardDescriptors(const int (&wanted)[3]) {
  int from[3];
  for (int fd = 0; fd < 3; ++fd) {
    from[fd] = wanted[fd];
    if (from[fd] >= 0 && from[fd] < 3 && from[fd] != fd) {
      from[fd] = fcntl(from[fd], F_DUPFD_CLOEXEC, 3);
      if (from[fd] < 0) return false;
    }
  }
  for (int fd = 0; fd < 3; ++fd) {
    if (from[fd] < 0) continue;
    // dup2 onto itself leaves close-on-exec as it is.
    if (from[fd] == fd ? fcntl(fd, F_SETFD, 0) != 0 : dup2(from[fd], fd) != fd) return false;
  }
  for (int fd = 0; fd < 3; ++fd) {
    if (wanted[fd] == kClosedInChild) close(fd);
  }
  return true;
}

// In the child: every descriptor beyond the standard ones goes at exec, the report's among them.
void CloseOthersAtExec(int limit) {
  if (close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) == 0) return;
  for (int fd = 3; fd < limit; ++fd) fcntl(fd, F_SETFD, FD_CLOEXEC);
}

void ResetSignals(const sigset_t& defaults) {
  struct sigaction byDefault {};
  byDefault.sa_handler = SIG_DFL;
  sigemptyset(&byDefault.sa_mask);
  for (int number = 1; number < NSIG; ++number) {
    struct sigaction found {};
    if (sigaction(number, nullptr, &found) != 0) continue;
    const bool handled = found.sa_handler != SIG_DFL && found.sa_handler != SIG_IGN;
    if (handled || sigismember(&defaults, number) == 1) sigaction(number, &byDefault, nullptr);
  }
}

// Tries each candidate as the host's own lookup does: on past a file that is not there or not
// ours to run, stopping at any other failure; "not ours to run" is reported when nothing ran.
void ExecCandidates(const Prepared& prepared) {
  bool denied = false;
  for (const std::string& candidate : prepared.candidates) {
    execve(candidate.c_str(), prepared.argv.data(), prepared.environment);
    switch (errno) {
      case EACCES:
        denied = true;
        break;
      case ENOENT:
      case ENOTDIR:
      case ESTALE:
      case ENODEV:
      case ETIMEDOUT:
        break;
      default:
        return;
    }
  }
  if (denied) errno = EACCES;
}

// Between fork and exec: only async-signal-safe calls. A start that fails writes its error
// number to report.
[[noreturn]] void BecomeProgram(const ChildStart& start, const Prepared& prepared, pid_t parent,
                                int report) {
  ResetSignals(prepared.defaults);
  if (start.ownProcessGroup) setpgid(0, 0);
  if (start.endWithParent) EndWithParent(parent);
  bool ready = PutStandardDescriptors(start.standard);
  if (ready && start.closeOthers) CloseOthersAtExec(prepared.descriptorLimit);
  if (ready && start.folderFd >= 0) {
    ready = fchdir(start.folderFd) == 0;
  } else if (ready && !start.folder.empty()) {
    ready = chdir(start.folder.c_str()) == 0;
  }
  if (ready) {
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    ExecCandidates(prepared);
  }
  const int error = errno;
  (void)!write(report, &error, sizeof error);
  _exit(127);
}

// Read by whoever keeps what a child could change (a line's modes).
std::atomic<unsigned> childrenStarted{0};

}  // namespace

unsigned ChildrenStarted() {
  return childrenStarted.load();
}

void EndWithParent(int parentPid) {
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  // The parent may have gone before the signal was asked for: then nothing would ever send it.
  if (getppid() != parentPid) _exit(128 + SIGTERM);
}

StartedChild StartChild(const ChildStart& start) {
  childrenStarted.fetch_add(1);
  StartedChild started;
  if (start.arguments.empty()) {
    started.error = ENOENT;
    return started;
  }
  Prepared prepared;
  prepared.candidates = CandidatesOf(start);
  prepared.argv = Pointers(start.arguments);
  if (start.environment) {
    prepared.envp = Pointers(*start.environment);
    prepared.environment = prepared.envp.data();
  }
  sigemptyset(&prepared.defaults);
  for (int number : start.defaults) sigaddset(&prepared.defaults, number);
  if (start.closeOthers) {
    struct rlimit limit {};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
      prepared.descriptorLimit = static_cast<int>(std::min<rlim_t>(limit.rlim_cur, 65536));
    }
  }

  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) {
    started.error = errno;
    return started;
  }
  // Every signal waits while the child is made: an ending signal (or a stop) between the fork
  // and the note would end us and leave the child running; and no handler of ours may run in
  // the child before it is the program.
  sigset_t all;
  sigfillset(&all);
  sigset_t before;
  sigprocmask(SIG_BLOCK, &all, &before);
  const pid_t parent = getpid();
  const pid_t pid = start.makeChild != nullptr ? start.makeChild() : fork();
  if (pid == 0) BecomeProgram(start, prepared, parent, report[1]);
  int error = pid < 0 ? errno : 0;
  if (pid > 0) {
    // Both sides set the group, so that it is there whichever runs first.
    if (start.ownProcessGroup) setpgid(pid, pid);
    if (start.noteChild != nullptr) start.noteChild(pid);
  }
  sigprocmask(SIG_SETMASK, &before, nullptr);
  close(report[1]);
  if (pid > 0) {
    // The child's error number when it could not become the program; end of file when it did.
    ssize_t got;
    do {
      got = read(report[0], &error, sizeof error);
    } while (got < 0 && errno == EINTR);
    if (got != static_cast<ssize_t>(sizeof error)) error = 0;
  }
  close(report[0]);
  if (error != 0) {
    if (pid > 0) {
      // Forgotten before it is reaped: no handler may signal a number that is free again.
      if (start.noteChild != nullptr) start.noteChild(-1);
      pid_t waited;
      do {
        waited = waitpid(pid, nullptr, 0);
      } while (waited < 0 && errno == EINTR);
    }
    started.error = error;
    return started;
  }
  started.pid = pid;
  return started;
}

}  // namespace varlisk::host
