#pragma once
// Child programs on the host: started with exactly the arguments given (no shell sees them), in
// our current directory, with our environment, on our terminal; the caller waits for the end. A
// child ends when we end (see child_start.h).

#include <memory>
#include <string>
#include <vector>

namespace varlisk::host {

// Why a program could not be started.
enum class StartFailure {
  kNone,
  kNotFound,      // no such file
  kPathNotFound,  // a folder on the way does not exist
  kAccessDenied,  // a folder, or not executable for us
  kNoMemory,
  kTooBig,     // arguments and environment exceed what the host takes
  kBadFormat,  // not a program the host can load
  kOther,
};

// How a child ended.
struct ChildEnd {
  bool bySignal = false;
  // The exit status (0 to 255), or the number of the signal that ended it.
  int status = 0;
  // The signal was an interrupt or quit from the terminal.
  bool byBreak = false;
  // An interrupt (Control-C) reached us too while it ran, whether the child ended by it or, as
  // many transfer programs do, caught it and ended normally.
  bool breakTyped = false;
};

// Whether path names a file we may run, without running it.
StartFailure ProbeProgram(const std::string& path);

// One child at a time. While it runs, interrupt and quit are ignored here: the terminal sends them
// to the whole foreground group, and they are meant for the child; an interrupt is only noted
// (ChildEnd::breakTyped). The child gets them back as they were before we ignored them, and an
// empty signal mask.
class ChildProcess {
 public:
  ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  // A child still running is waited for, so none is left behind.
  ~ChildProcess();

  // argv[0] is path; arguments follow unchanged.
  StartFailure Start(const std::string& path, const std::vector<std::string>& arguments);
  // Blocks until the child ends; only after a successful Start.
  ChildEnd Wait();

 private:
  void IgnoreBreakSignals();
  void RestoreBreakSignals();

  // The dispositions of interrupt and quit before the child started.
  struct SavedSignals;
  std::unique_ptr<SavedSignals> saved_;
  int pid_ = -1;
};

// Starts path and waits for it: the end, or why it could not start.
struct RunOutcome {
  StartFailure failure = StartFailure::kNone;
  ChildEnd end;
};
RunOutcome RunAndWait(const std::string& path, const std::vector<std::string>& arguments);

}  // namespace varlisk::host
