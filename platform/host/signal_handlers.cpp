#include "platform/host/signal_handlers.h"

#include <signal.h>

#include <atomic>

#include "platform/host/cleanup.h"
#include "platform/host/process_ending.h"

namespace varlisk::host {
namespace {

constexpr int kEndingSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};
constexpr int kFaultSignals[] = {SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL};

struct sigaction previousAction[NSIG];
bool installed = false;
std::atomic<bool> windowSizeChanged{false};

void OnEndingSignal(int signalNumber) {
  // A child still running would outlive us: it ends first, while it still has the terminal.
  EndRunningChild(signalNumber);
  RunCleanups();
  signal(signalNumber, SIG_DFL);
  // Still blocked while this handler runs; it ends the process as soon as the handler returns.
  raise(signalNumber);
}

void OnFaultSignal(int signalNumber) {
  RunCleanups();
  // Returning re-runs the faulting instruction (or abort raises again) under the old handler.
  sigaction(signalNumber, &previousAction[signalNumber], nullptr);
}

void OnWindowSize(int) {
  windowSizeChanged.store(true);
}

void Install(int signalNumber, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  for (int blocked : kEndingSignals) sigaddset(&action.sa_mask, blocked);
  action.sa_flags = 0;  // no SA_RESTART: a waiting poll wakes up and the program looks again
  sigaction(signalNumber, &action, &previousAction[signalNumber]);
}

}  // namespace

void InstallSignalHandlers() {
  if (installed) return;
  installed = true;
  for (int s : kEndingSignals) Install(s, OnEndingSignal);
  for (int s : kFaultSignals) Install(s, OnFaultSignal);
  Install(SIGWINCH, OnWindowSize);
}

void RestoreSignalHandlers() {
  if (!installed) return;
  installed = false;
  for (int s : kEndingSignals) sigaction(s, &previousAction[s], nullptr);
  for (int s : kFaultSignals) sigaction(s, &previousAction[s], nullptr);
  sigaction(SIGWINCH, &previousAction[SIGWINCH], nullptr);
}

bool TakeWindowSizeChange() {
  return windowSizeChanged.exchange(false);
}

}  // namespace varlisk::host
