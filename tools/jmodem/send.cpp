/*
 * Finds the typed DOS path on the host, opens the port's device and runs sz over it, then turns
 * the way the session ended into a message and an exit status. The file is checked before the port
 * is opened, so a mistyped name never touches the line.
 */
#include "tools/jmodem/send.h"

#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "tools/jmodem/dos_names.h"
#include "tools/jmodem/exit_status.h"
#include "tools/jmodem/line_session.h"
#include "tools/jmodem/port_device.h"
#include "tools/jmodem/session_words.h"
#include "tools/jmodem/transfer_limits.h"
#include "tools/jmodem/user_messages.h"
#include "tools/jmodem/visible_text.h"

namespace varlisk::jmodem {

int Send(const Request& request) {
  const DosPath path = SplitDosPath(request.path);
  if (path.name.empty()) {
    return Refuse("no file name in \"" + Visible(request.path) + "\": nothing to send");
  }
  const std::optional<std::string> folder = FindFolder(path.folder);
  const std::optional<std::string> entry =
      folder && !path.name.empty() ? FindEntry(*folder, path.name) : std::nullopt;
  std::error_code error;
  // With the error code passed in, a failed look at the file counts as not regular instead of
  // throwing.
  if (!entry || !std::filesystem::is_regular_file(JoinHostPath(*folder, *entry), error)) {
    return Refuse("no file \"" + Visible(request.path) + "\" to send");
  }
  const OpenedPort port = OpenPortDevice(request.port);
  if (port.fd < 0) return Refuse(port.error);
  // From the file's own folder, so that the far end is given its name and no folder.
  TransferProgram program;
  // The double dash ends the options, so a file name starting with a dash is not taken for one.
  // The name is spelled as on disk, not as typed.
  program.arguments = {"sz", "--binary", "--", *entry};
  program.folder = *folder;
  program.quietLimit = SendQuietLimit();
  program.sendingCounts = true;
  const SessionEnd end = RunOverLine(port.fd, program);
  close(port.fd);
  // An interruption is handled before any trouble is worded, so a stop by the user is not reported
  // as a failed transfer.
  if (end.interruptedBy != 0) {
    Say("stopped by Control-C or a signal; the far end was told to cancel");
    EndBySignal(end.interruptedBy);
  }
  const std::string trouble = SessionTrouble("sz", end);
  if (trouble.empty()) {
    Say("sent " + Visible(request.path));
    return kExitDone;
  }
  return Fail("\"" + Visible(request.path) + "\" was not sent: " + trouble);
}

}  // namespace varlisk::jmodem
