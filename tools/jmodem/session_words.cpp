/*
 * Turns the record of a finished run into one message, empty for success. The checks go in order
 * and the first that fits decides, so the exit status is looked at only when nothing else explains
 * the end.
 */
#include "tools/jmodem/session_words.h"

#include <string.h>

namespace varlisk::jmodem {

namespace {

std::string SignalName(int number) {
  // sigabbrev_np gives "INT" for SIGINT, and null for a number it has no name for, such as a
  // real-time signal.
  const char* name = sigabbrev_np(number);
  return name != nullptr ? std::string("SIG") + name : "signal " + std::to_string(number);
}

}  // namespace

std::string SessionTrouble(const std::string& program, const SessionEnd& end) {
  if (!end.startError.empty()) {
    return program + " could not be started: " + end.startError +
           (end.startError == strerror(ENOENT) ? " (install lrzsz)" : "");
  }
  if (end.lineNotRaw) {
    return "the line could not be set up for the transfer (" + end.lineError +
           "); nothing went over it";
  }
  if (end.interruptedBy != 0) return "stopped by " + SignalName(end.interruptedBy);
  if (end.lineGone) return "the line went away (" + end.lineError + ")";
  // Comes before the silence and signal checks: once the session has ended with ZFIN, a program
  // that was then stopped still counts as done.
  if (end.endedAfterZfin) return "";
  if (end.silent) {
    return end.bytesFromFarEnd == 0 ? "the far end sent nothing; gave up waiting"
                                    : "the far end went silent; gave up waiting";
  }
  if (end.bySignal) return program + " was ended by " + SignalName(end.status);
  // lrzsz ends with 128 + n when a signal n made it stop, 128 when the transfer failed
  // (the far end cancelled, or retries ran out), 1 or 2 for what it could not begin with.
  switch (end.status) {
    case 0:
      return "";
    case 128:
      return program + " ended with status 128: the transfer failed (the far end cancelled, " +
             "or did not answer)";
    case 127:
      return program + " ended with status 127: the far end's file was refused";
    default:
      // Signals 1 to 64 give 129 to 192: 130 reads as 130 - 128 = 2, SIGINT.
      if (end.status > 128 && end.status < 128 + 65) {
        return program + " ended with status " + std::to_string(end.status) + ": stopped by " +
               SignalName(end.status - 128);
      }
      return program + " ended with status " + std::to_string(end.status) +
             ": the transfer did not complete";
  }
}

}  // namespace varlisk::jmodem
