#include "platform/host/signals/signal_handlers.h"

#include <errno.h>
#include <signal.h>

#include <atomic>

#include "platform/host/signals/child_relay.h"
#include "platform/host/signals/cleanup.h"
#include "platform/host/signals/signal_sets.h"
#include "platform/host/signals/stop_actions.h"

namespace varlisk::host {
namespace {

// The fixed part of the ending signals; the real-time ones (default: end) are added by number.
constexpr int kFixedEndingSignals[] = {
    SIGTERM,   SIGHUP,  SIGINT,  SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM,
    SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ, SIGIO,   SIGSYS,  SIGTRAP,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
};
constexpr int kFaultSignals[] = {SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL};

struct sigaction previousAction[NSIG];
bool ours[NSIG] = {};  // the action in force was set here
// What every handler here blocks while it runs: set up once, before the first handler.
sigset_t handlerMask;
bool ignoredByUs[NSIG] = {};
bool installed = false;
std::atomic<bool> windowSizeChanged{false};
std::atomic<bool> screenLost{false};
std::atomic<unsigned> continues{0};

static_assert(std::atomic<unsigned>::is_always_lock_free, "signal handlers count the continues");

template <typename Visit>
void ForEachEndingSignal(Visit visit) {
  for (int s : kFixedEndingSignals) visit(s);
  for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) visit(s);
}

// What a running child is asked to end by: the same signal, unless it is about this process
// alone (a limit the kernel holds it to, a bad system call, a trap), which would make the child
// dump a core for nothing of its own.
int SignalForTheChild(int signalNumber) {
  switch (signalNumber) {
    case SIGXCPU:
    case SIGXFSZ:
    case SIGSYS:
    case SIGTRAP:
      return SIGTERM;
    default:
      return signalNumber;
  }
}

void OnEndingSignal(int signalNumber) {
  // A child still running would outlive us: it ends first, while it still has the terminal.
  EndChild(SignalForTheChild(signalNumber));
  RunCleanups();
  signal(signalNumber, SIG_DFL);
  // Still blocked while this handler runs; it ends the process as soon as the handler returns.
  raise(signalNumber);
}

void OnFaultSignal(int signalNumber, siginfo_t* info, void*) {
  // The fault is ours, not the child's: it is asked to end as a terminate would ask it.
  EndChild(SIGTERM);
  RunCleanups();
  // Returning re-runs the faulting instruction (or abort raises again) under the old handler.
  sigaction(signalNumber, &previousAction[signalNumber], nullptr);
  // A fault signal sent by a process re-runs nothing: it is sent again, to the old handler, as
  // soon as this one returns; the program must not go on with its terminal given back.
  if (info == nullptr || info->si_code <= 0) raise(signalNumber);
}

void OnWindowSize(int) {
  windowSizeChanged.store(true);
}

void OnContinue(int) {
  const int savedErrno = errno;
  continues.fetch_add(1);
  if (!PassToChild(SIGCONT)) RunStopTakeBacks();
  // The shell drew meanwhile, and the window may have changed size.
  screenLost.store(true);
  windowSizeChanged.store(true);
  errno = savedErrno;
}

void SetAction(int signalNumber, void (*handler)(int), struct sigaction* previous,
               void (*infoHandler)(int, siginfo_t*, void*) = nullptr) {
  struct sigaction action {};
  if (infoHandler != nullptr) {
    action.sa_sigaction = infoHandler;
  } else {
    action.sa_handler = handler;
  }
  action.sa_mask = handlerMask;
  // No SA_RESTART: a waiting poll wakes up and the program looks again.
  action.sa_flags = infoHandler != nullptr ? SA_SIGINFO : 0;
  sigaction(signalNumber, &action, previous);
}

void OnStopSignal(int) {
  const int savedErrno = errno;
  const bool childRuns = PassToChild(SIGTSTP);
  if (!childRuns) RunStopGiveBacks();
  const unsigned before = continues.load();
  // Stopped by the default action, right here; a continue resumes inside raise.
  struct sigaction stop {};
  stop.sa_handler = SIG_DFL;
  sigemptyset(&stop.sa_mask);
  sigaction(SIGTSTP, &stop, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
  raise(SIGTSTP);
  sigprocmask(SIG_BLOCK, &only, nullptr);
  SetAction(SIGTSTP, OnStopSignal, nullptr);
  // An orphaned process group is not stopped at all, and nothing continues it: take back here.
  if (continues.load() == before && !childRuns) RunStopTakeBacks();
  errno = savedErrno;
}

// One call per signal: the handler goes in, and comes out again at once where the signal was
// ignored (the signals are blocked meanwhile, and putting SIG_IGN back drops one that came).
void Install(int signalNumber, void (*handler)(int),
             void (*infoHandler)(int, siginfo_t*, void*) = nullptr) {
  struct sigaction& previous = previousAction[signalNumber];
  SetAction(signalNumber, handler, &previous, infoHandler);
  if (previous.sa_handler == SIG_IGN) {
    sigaction(signalNumber, &previous, nullptr);
    return;
  }
  ours[signalNumber] = true;
}

void Restore(int signalNumber) {
  if (!ours[signalNumber]) return;
  sigaction(signalNumber, &previousAction[signalNumber], nullptr);
  ours[signalNumber] = false;
  ignoredByUs[signalNumber] = false;
}

}  // namespace

void AddEndingSignals(sigset_t& set) {
  ForEachEndingSignal([&](int s) { sigaddset(&set, s); });
}

void InstallSignalHandlers() {
  if (installed) return;
  installed = true;
  // No other ending or stop runs in the middle of a clean-up, a give-back or a take-back.
  sigemptyset(&handlerMask);
  AddEndingSignals(handlerMask);
  sigaddset(&handlerMask, SIGTSTP);
  // None is handled before its old action is known, so none ignored at start is ever handled.
  sigset_t all, before;
  sigfillset(&all);
  sigprocmask(SIG_BLOCK, &all, &before);
  ForEachEndingSignal([](int s) { Install(s, OnEndingSignal); });
  for (int s : kFaultSignals) Install(s, nullptr, OnFaultSignal);
  Install(SIGWINCH, OnWindowSize);
  Install(SIGTSTP, OnStopSignal);
  Install(SIGCONT, OnContinue);
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, &previousAction[SIGPIPE]);
  if (previousAction[SIGPIPE].sa_handler == SIG_IGN) {
    sigaction(SIGPIPE, &previousAction[SIGPIPE], nullptr);
  } else {
    ours[SIGPIPE] = true;
    ignoredByUs[SIGPIPE] = true;
  }
  sigprocmask(SIG_SETMASK, &before, nullptr);
}

void RestoreSignalHandlers() {
  if (!installed) return;
  installed = false;
  ForEachEndingSignal([](int s) { Restore(s); });
  for (int s : kFaultSignals) Restore(s);
  Restore(SIGWINCH);
  Restore(SIGTSTP);
  Restore(SIGCONT);
  Restore(SIGPIPE);
}

bool TakeWindowSizeChange() {
  return windowSizeChanged.exchange(false);
}

bool TakeScreenLost() {
  return screenLost.exchange(false);
}

bool IgnoredOnlyByUs(int signalNumber) {
  return installed && signalNumber > 0 && signalNumber < NSIG && ignoredByUs[signalNumber];
}

}  // namespace varlisk::host
