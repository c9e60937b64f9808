#pragma once
// One run of sz or rz over the port's device. The program talks to us over a socket pair and we
// copy its bytes to the device and back, so the flush lrzsz does as it ends empties a socket
// that holds nothing, instead of discarding from the line what the far end has not read yet
// (its closing "OO" above all); we drain the device before we end. Its messages come through a
// pipe and reach the terminal with control characters made visible: they name the far end's
// files. A terminal interrupt, a terminate or a hang-up ends the program and the session.

#include <string>
#include <vector>

namespace varlisk::jmodem {

struct TransferProgram {
  std::vector<std::string> arguments;  // the program first, looked up on PATH
  std::string folder;                  // where it runs
  // The far end sent nothing for this long: the program is ended. 0: no limit.
  int silenceSeconds = 0;
};

struct SessionEnd {
  std::string startError;  // the program could not run (the host's words); empty: it ran
  bool bySignal = false;
  int status = 0;  // the exit status, or the signal that ended it
  // A signal that ended the session on our side (SIGINT, SIGQUIT, SIGTERM, SIGHUP); 0: none.
  int interruptedBy = 0;
  bool silent = false;    // ended after silenceSeconds without a byte from the far end
  bool lineGone = false;  // the device reported a hang-up or an error
  // Both sides had ended the session (ZFIN) and the program was still waiting for the far
  // end's last word, so it was ended: every file was whole by then.
  bool endedAfterZfin = false;
  std::string lineError;
  long long bytesFromFarEnd = 0;
  // The file names the far end offered (ZFILE), as it gave them.
  std::vector<std::string> offeredNames;
};

// deviceFd: open for reading and writing. The device is put in raw 8-bit mode for the session
// and given back as found, after its output has drained.
SessionEnd RunOverLine(int deviceFd, const TransferProgram& program);

// Sets up the handlers that let a session end cleanly on SIGINT, SIGQUIT, SIGTERM and SIGHUP;
// a signal that was ignored when we started stays ignored. Once, before any session.
void CatchEndingSignals();

// After a session that a signal ended: that signal again, with its default action, so whoever
// waits for us sees how we ended.
[[noreturn]] void EndBySignal(int signal);

}  // namespace varlisk::jmodem
