// JMODEM S<port> <path> / JMODEM R<port> <path>: moves one file with ZMODEM (lrzsz's sz and rz)
// over the host device of PC port <port>, the one the launcher left open. A DOS path's parts are
// found ignoring case; no part of the arguments or of what the far end sends reaches a shell.

#include <string>
#include <vector>

#include "platform/host/text/utf8.h"
#include "tools/jmodem/exit_status.h"
#include "tools/jmodem/far_end_cancel.h"
#include "tools/jmodem/line_session.h"
#include "tools/jmodem/receive.h"
#include "tools/jmodem/request.h"
#include "tools/jmodem/send.h"
#include "tools/jmodem/user_messages.h"
#include "tools/jmodem/visible_text.h"

int main(int argc, char** argv) {
  using namespace varlisk::jmodem;
  KeepTheRecordToOurselves();
  ShowOnTheHostsTerminal(varlisk::host::HostUsesUtf8());
  const ParsedRequest parsed = ParseRequest(std::vector<std::string>(argv + 1, argv + argc));
  if (!parsed.ok) {
    if (parsed.portKnown && parsed.request.direction == Direction::kReceive) {
      TellTheFarEndToCancel(parsed.request.port);
    }
    return Refuse(parsed.error);
  }
  CatchEndingSignals();
  return parsed.request.direction == Direction::kSend ? Send(parsed.request)
                                                      : Receive(parsed.request);
}
