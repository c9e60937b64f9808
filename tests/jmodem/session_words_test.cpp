// How a run of sz or rz ended, in the words the user is shown.

#include "tools/jmodem/session_words.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <string>
#include <vector>

namespace varlisk::jmodem {
namespace {

// An empty `words` means the ending is no trouble and the user is told nothing.
struct Ending {
  SessionEnd end;
  std::string words;
};

// Sets the status alone and leaves the other fields at their defaults, so a case built on it
// differs from a plain exit only in what it sets afterwards.
SessionEnd Exited(int status) {
  SessionEnd end;
  end.status = status;
  return end;
}

TEST(SessionWords, EveryEndingInWords) {
  SessionEnd missing;
  missing.startError = "No such file or directory";
  // 130 is 128 + 2 (SIGINT); the expected words name the signal and leave the status out, so
  // `interruptedBy` must win over it.
  SessionEnd interrupted = Exited(130);
  interrupted.interruptedBy = SIGINT;
  SessionEnd gone = Exited(128);
  gone.lineGone = true;
  gone.lineError = "hung up";
  SessionEnd notRaw;
  notRaw.lineNotRaw = true;
  notRaw.lineError = "Input/output error";
  SessionEnd quiet = Exited(143);
  quiet.silent = true;
  // Differs from `quiet` only in the byte count, which decides between "sent nothing" and "went
  // silent".
  SessionEnd quietLater = quiet;
  quietLater.bytesFromFarEnd = 100;
  // With `bySignal` set, `status` holds the signal's number, not an exit status.
  SessionEnd killed;
  killed.bySignal = true;
  killed.status = SIGKILL;
  // The same 143 as `quiet`, yet no words are expected: an end after ZFIN counts as success.
  SessionEnd afterTheEnd = Exited(143);
  afterTheEnd.endedAfterZfin = true;
  const std::vector<Ending> cases = {
      {Exited(0), ""},
      {afterTheEnd, ""},
      {missing, "rz could not be started: No such file or directory (install lrzsz)"},
      {interrupted, "stopped by SIGINT"},
      {gone, "the line went away (hung up)"},
      {notRaw,
       "the line could not be set up for the transfer (Input/output error); nothing went "
       "over it"},
      {quiet, "the far end sent nothing; gave up waiting"},
      {quietLater, "the far end went silent; gave up waiting"},
      {killed, "rz was ended by SIGKILL"},
      {Exited(128),
       "rz ended with status 128: the transfer failed (the far end cancelled, or did not answer)"},
      {Exited(129), "rz ended with status 129: stopped by SIGHUP"},
      {Exited(1), "rz ended with status 1: the transfer did not complete"},
  };
  for (const Ending& c : cases) EXPECT_EQ(SessionTrouble("rz", c.end), c.words) << c.words;
}

}  // namespace
}  // namespace varlisk::jmodem
