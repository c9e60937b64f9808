#include "platform/host/process/process.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/host/process/process_ending.h"
#include "platform/host/signals/signal_handlers.h"

extern char** environ;

namespace varlisk::host {

namespace {

StartFailure FailureOf(int error) {
  switch (error) {
    case ENOENT:
      return StartFailure::kNotFound;
    case ENOTDIR:
    case ELOOP:
    case ENAMETOOLONG:
      return StartFailure::kPathNotFound;
    case EACCES:
    case EPERM:
    case EISDIR:
    case ETXTBSY:
      return StartFailure::kAccessDenied;
    case ENOMEM:
    case EAGAIN:
      return StartFailure::kNoMemory;
    case E2BIG:
      return StartFailure::kTooBig;
    case ENOEXEC:
      return StartFailure::kBadFormat;
    default:
      return StartFailure::kOther;
  }
}

// Set by an interrupt that came while a child ran.
volatile sig_atomic_t breakTyped = 0;

void NoteBreak(int) {
  breakTyped = 1;
}

// What the child starts with: these signals at their default action (the others as they are,
// except that a handler of ours becomes the default, as exec makes it), and an empty mask.
struct ChildSignals {
  sigset_t defaults;
};

// In the child, between fork and exec: only async-signal-safe calls. A start that fails writes its
// error number to report.
[[noreturn]] void StartInChild(const char* path, char* const* argv, const ChildSignals& signals,
                               pid_t parent, int report) {
  struct sigaction byDefault {};
  byDefault.sa_handler = SIG_DFL;
  sigemptyset(&byDefault.sa_mask);
  for (int number = 1; number < NSIG; ++number) {
    struct sigaction found {};
    if (sigaction(number, nullptr, &found) != 0) continue;
    const bool handled = found.sa_handler != SIG_DFL && found.sa_handler != SIG_IGN;
    if (handled || sigismember(&signals.defaults, number) == 1) {
      sigaction(number, &byDefault, nullptr);
    }
  }
  EndWithParent(parent);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  execve(path, argv, environ);
  const int error = errno;
  (void)!write(report, &error, sizeof error);
  _exit(127);
}

bool FolderOfExists(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return true;
  const std::string folder = slash == 0 ? std::string("/") : path.substr(0, slash);
  struct stat info {};
  return stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

void EndWithParent(int parentPid) {
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  // The parent may have gone before the signal was asked for: then nothing would ever send it.
  if (getppid() != parentPid) _exit(128 + SIGTERM);
}

StartFailure ProbeProgram(const std::string& path) {
  struct stat info {};
  if (path.empty()) return StartFailure::kNotFound;
  if (stat(path.c_str(), &info) != 0) {
    if (errno == ENOENT && !FolderOfExists(path)) return StartFailure::kPathNotFound;
    return FailureOf(errno);
  }
  if (!S_ISREG(info.st_mode)) return StartFailure::kAccessDenied;
  if (access(path.c_str(), X_OK) != 0) return FailureOf(errno);
  return StartFailure::kNone;
}

struct ChildProcess::SavedSignals {
  struct sigaction interrupt {};
  struct sigaction quit {};
};

ChildProcess::ChildProcess() = default;

ChildProcess::~ChildProcess() {
  if (pid_ > 0) Wait();
  RestoreBreakSignals();
}

void ChildProcess::IgnoreBreakSignals() {
  if (saved_) return;
  saved_ = std::make_unique<SavedSignals>();
  breakTyped = 0;
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGINT, &ignore, &saved_->interrupt);
  sigaction(SIGQUIT, &ignore, &saved_->quit);
  // Noted rather than ignored, unless whoever started us had it ignored (nohup and the like).
  if (saved_->interrupt.sa_handler != SIG_IGN) {
    struct sigaction note {};
    note.sa_handler = NoteBreak;
    note.sa_flags = SA_RESTART;
    sigemptyset(&note.sa_mask);
    sigaction(SIGINT, &note, nullptr);
  }
}

void ChildProcess::RestoreBreakSignals() {
  if (!saved_) return;
  sigaction(SIGINT, &saved_->interrupt, nullptr);
  sigaction(SIGQUIT, &saved_->quit, nullptr);
  saved_.reset();
}

StartFailure ChildProcess::Start(const std::string& path,
                                 const std::vector<std::string>& arguments) {
  if (pid_ > 0) return StartFailure::kOther;
  std::vector<char*> argv;
  argv.reserve(arguments.size() + 2);
  argv.push_back(const_cast<char*>(path.c_str()));
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  // Ignored before the child exists, so a break typed during the start cannot end us.
  IgnoreBreakSignals();
  // A signal that was ignored before we ignored it stays ignored for the child, as the user set
  // it up (nohup and the like); the others get their default action back.
  ChildSignals signals;
  sigemptyset(&signals.defaults);
  if (saved_->interrupt.sa_handler != SIG_IGN) sigaddset(&signals.defaults, SIGINT);
  if (saved_->quit.sa_handler != SIG_IGN) sigaddset(&signals.defaults, SIGQUIT);
  // Ours only so that a write to a reader that has gone fails instead of ending us.
  if (IgnoredOnlyByUs(SIGPIPE)) sigaddset(&signals.defaults, SIGPIPE);

  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) {
    const int error = errno;
    RestoreBreakSignals();
    return FailureOf(error);
  }
  // Every signal waits while the child is made: an ending signal (or a stop) between the start
  // and the note would end us and leave the child running; and no handler of ours may run in the
  // child before it is the program.
  sigset_t all;
  sigfillset(&all);
  sigset_t before;
  sigprocmask(SIG_BLOCK, &all, &before);
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid == 0) StartInChild(path.c_str(), argv.data(), signals, parent, report[1]);
  int error = pid < 0 ? errno : 0;
  if (pid > 0) {
    pid_ = pid;
    NoteRunningChild(pid);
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
    if (pid > 0) Wait();
    RestoreBreakSignals();
    return FailureOf(error);
  }
  return StartFailure::kNone;
}

ChildEnd ChildProcess::Wait() {
  ChildEnd end;
  if (pid_ <= 0) return end;
  int status = 0;
  pid_t waited;
  do {
    waited = waitpid(pid_, &status, 0);
  } while (waited < 0 && errno == EINTR);
  ForgetRunningChild();
  pid_ = -1;
  RestoreBreakSignals();
  end.breakTyped = breakTyped != 0;
  // ECHILD: someone reaps children behind our back (SIGCHLD ignored); nothing to report.
  if (waited < 0) return end;
  if (WIFSIGNALED(status)) {
    end.bySignal = true;
    end.status = WTERMSIG(status);
    end.byBreak = end.status == SIGINT || end.status == SIGQUIT;
  } else if (WIFEXITED(status)) {
    end.status = WEXITSTATUS(status);
  }
  return end;
}

RunOutcome RunAndWait(const std::string& path, const std::vector<std::string>& arguments) {
  RunOutcome outcome;
  ChildProcess child;
  outcome.failure = child.Start(path, arguments);
  if (outcome.failure == StartFailure::kNone) outcome.end = child.Wait();
  return outcome;
}

}  // namespace varlisk::host
