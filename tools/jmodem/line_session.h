#pragma once
// One run of sz or rz over the port's device. The program talks to us over a socket pair and we
// copy its bytes to the device and back, so the flush lrzsz does as it ends empties a socket
// that holds nothing, instead of discarding from the line what the far end has not read yet
// (its closing "OO" above all); we drain the device before we end. Its messages come through a
// pipe and reach the terminal with control characters made visible: they name the far end's
// files. A terminal interrupt, a terminate or a hang-up ends the program and the session.

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "tools/jmodem/zmodem_file_names.h"

namespace varlisk::jmodem {

struct TransferProgram {
  std::vector<std::string> arguments;  // the program first, looked up on PATH
  std::string folder;                  // where it runs
  int folderFd = -1;                   // or this folder, when open: no path is looked up again
  // The far end sent no sound ZMODEM frame for this long (and, where nothing moves the other
  // way either, the line took no byte): the program is ended. 0: no limit.
  std::chrono::milliseconds quietLimit{0};
  // Bytes leaving for the far end count as progress too (a send: the far end answers rarely).
  bool sendingCounts = false;
  // The program receives: the far end's offers, and the program's answers, are read.
  bool receives = false;
  // Told each time an offer is taken or ends (and whether the offers could be read): what is
  // known to be whole can be recorded as it becomes known.
  std::function<void(const std::vector<ZmodemOffer>&, bool offersKnown)> offersChanged;
};

struct SessionEnd {
  std::string startError;  // the program could not run (the host's words); empty: it ran
  bool bySignal = false;
  int status = 0;  // the exit status, or the signal that ended it
  // A signal that ended the session on our side (SIGINT, SIGQUIT, SIGTERM, SIGHUP); 0: none.
  int interruptedBy = 0;
  bool silent = false;      // ended after quietLimit without progress
  bool lineGone = false;    // the device reported a hang-up or an error
  bool lineNotRaw = false;  // the device could not be made raw: no program was started
  // Both sides had ended the session (ZFIN) and the program was still waiting for the far
  // end's last word, so it was ended: every file was whole by then.
  bool endedAfterZfin = false;
  std::string lineError;
  long long bytesFromFarEnd = 0;
  // The files the far end offered and rz took, as rz read them; offersKnown false: they could
  // not be read as rz read them.
  std::vector<ZmodemOffer> offers;
  bool offersKnown = true;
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
