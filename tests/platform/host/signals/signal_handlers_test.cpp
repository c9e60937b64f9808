// The actions the program's signal handling puts in force, signal by signal, and what it puts
// back: a signal ignored by whoever started the program stays ignored (nohup), every other one
// the program handles gets its handler, and each one's old action comes back afterwards, an
// ignored broken pipe told apart from one the program ignores for itself.

#include "platform/host/signals/signal_handlers.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <string>
#include <vector>

namespace varlisk::host {
namespace {

enum class AtStart { kDefault, kIgnored, kHandled };

struct SignalRow {
  int number;
  AtStart atStart;
};

void StartersHandler(int) {}
void StartersInfoHandler(int, siginfo_t*, void*) {}

struct Disposition {
  void (*handler)(int);
  bool info;
};

Disposition Now(int number) {
  struct sigaction now {};
  EXPECT_EQ(sigaction(number, nullptr, &now), 0);
  return Disposition{now.sa_handler, (now.sa_flags & SA_SIGINFO) != 0};
}

void Put(int number, AtStart how) {
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  if (how == AtStart::kHandled && number == SIGBUS) {
    action.sa_sigaction = StartersInfoHandler;  // a handler that wants the fault's details
    action.sa_flags = SA_SIGINFO;
  } else {
    action.sa_handler = how == AtStart::kIgnored   ? SIG_IGN
                        : how == AtStart::kHandled ? StartersHandler
                                                   : SIG_DFL;
  }
  ASSERT_EQ(sigaction(number, &action, nullptr), 0);
}

// What the test process had before, put back whatever the test found.
class SignalActions : public ::testing::TestWithParam<std::vector<SignalRow>> {
 protected:
  void SetUp() override {
    for (const SignalRow& row : GetParam()) {
      struct sigaction old {};
      sigaction(row.number, nullptr, &old);
      saved_.push_back({row.number, old});
    }
  }
  void TearDown() override {
    RestoreSignalHandlers();
    for (const auto& [number, old] : saved_) sigaction(number, &old, nullptr);
  }

 private:
  std::vector<std::pair<int, struct sigaction>> saved_;
};

std::string Name(int number) {
  const char* abbreviation = sigabbrev_np(number);  // none for the real-time ones
  return "signal " + std::to_string(number) + " " + (abbreviation ? abbreviation : "");
}

TEST_P(SignalActions, IgnoredAtStartStayIgnoredTheRestHandledThenAllPutBack) {
  for (const SignalRow& row : GetParam()) Put(row.number, row.atStart);
  std::vector<Disposition> before;
  for (const SignalRow& row : GetParam()) before.push_back(Now(row.number));

  InstallSignalHandlers();
  for (const SignalRow& row : GetParam()) {
    SCOPED_TRACE(Name(row.number));
    const Disposition now = Now(row.number);
    if (row.atStart == AtStart::kIgnored) {
      EXPECT_EQ(now.handler, SIG_IGN);
      EXPECT_FALSE(IgnoredOnlyByUs(row.number));
    } else if (row.number == SIGPIPE) {
      // A write to a reader that has gone fails instead; a child gets its default back.
      EXPECT_EQ(now.handler, SIG_IGN);
      EXPECT_TRUE(IgnoredOnlyByUs(row.number));
    } else {
      EXPECT_NE(now.handler, SIG_IGN);
      EXPECT_NE(now.handler, SIG_DFL);
      EXPECT_NE(now.handler, &StartersHandler);
      EXPECT_NE(reinterpret_cast<void*>(now.handler),
                reinterpret_cast<void*>(&StartersInfoHandler));
      EXPECT_FALSE(IgnoredOnlyByUs(row.number));
    }
  }

  RestoreSignalHandlers();
  for (size_t i = 0; i < GetParam().size(); ++i) {
    SCOPED_TRACE(Name(GetParam()[i].number));
    const Disposition now = Now(GetParam()[i].number);
    EXPECT_EQ(now.handler, before[i].handler);
    EXPECT_EQ(now.info, before[i].info);
    EXPECT_FALSE(IgnoredOnlyByUs(GetParam()[i].number));
  }
}

// Ending, fault, stop, continue, size-change and broken-pipe signals, each found one way and then
// the other.
INSTANTIATE_TEST_SUITE_P(Host, SignalActions,
                         ::testing::Values(std::vector<SignalRow>{{SIGHUP, AtStart::kIgnored},
                                                                  {SIGTERM, AtStart::kDefault},
                                                                  {SIGUSR1, AtStart::kHandled},
                                                                  {SIGQUIT, AtStart::kIgnored},
                                                                  {SIGRTMIN + 2, AtStart::kIgnored},
                                                                  {SIGRTMAX, AtStart::kDefault},
                                                                  {SIGSEGV, AtStart::kDefault},
                                                                  {SIGBUS, AtStart::kHandled},
                                                                  {SIGFPE, AtStart::kIgnored},
                                                                  {SIGWINCH, AtStart::kIgnored},
                                                                  {SIGTSTP, AtStart::kIgnored},
                                                                  {SIGCONT, AtStart::kDefault},
                                                                  {SIGPIPE, AtStart::kIgnored}},
                                           std::vector<SignalRow>{{SIGHUP, AtStart::kDefault},
                                                                  {SIGTERM, AtStart::kIgnored},
                                                                  {SIGUSR1, AtStart::kDefault},
                                                                  {SIGQUIT, AtStart::kHandled},
                                                                  {SIGRTMIN + 2, AtStart::kDefault},
                                                                  {SIGRTMAX, AtStart::kIgnored},
                                                                  {SIGSEGV, AtStart::kIgnored},
                                                                  {SIGBUS, AtStart::kDefault},
                                                                  {SIGFPE, AtStart::kDefault},
                                                                  {SIGWINCH, AtStart::kDefault},
                                                                  {SIGTSTP, AtStart::kDefault},
                                                                  {SIGCONT, AtStart::kIgnored},
                                                                  {SIGPIPE, AtStart::kDefault}}),
                         [](const auto& info) {
                           return info.index == 0 ? "FirstWays" : "OtherWays";
                         });

}  // namespace
}  // namespace varlisk::host
