#include "platform/host/process/process.h"

#include <errno.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/host/process/child_start.h"
#include "platform/host/process/process_ending.h"
#include "platform/host/signals/signal_handlers.h"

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

bool FolderOfExists(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return true;
  const std::string folder = slash == 0 ? std::string("/") : path.substr(0, slash);
  struct stat info {};
  return stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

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
  ChildStart start;
  start.path = path;
  start.arguments.reserve(arguments.size() + 1);
  start.arguments.push_back(path);
  start.arguments.insert(start.arguments.end(), arguments.begin(), arguments.end());

  // Ignored before the child exists, so a break typed during the start cannot end us.
  IgnoreBreakSignals();
  // A signal that was ignored before we ignored it stays ignored for the child, as the user set
  // it up (nohup and the like); the others get their default action back.
  if (saved_->interrupt.sa_handler != SIG_IGN) start.defaults.push_back(SIGINT);
  if (saved_->quit.sa_handler != SIG_IGN) start.defaults.push_back(SIGQUIT);
  // Ours only so that a write to a reader that has gone fails instead of ending us.
  if (IgnoredOnlyByUs(SIGPIPE)) start.defaults.push_back(SIGPIPE);
  // Noted while every signal waits, so that an ending signal ends the child too.
  start.noteChild = NoteRunningChild;

  const StartedChild started = StartChild(start);
  if (started.pid < 0) {
    RestoreBreakSignals();
    return FailureOf(started.error);
  }
  pid_ = started.pid;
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
