#include "tools/jmodem/receive.h"

#include <unistd.h>

#include "tools/jmodem/batch_names.h"
#include "tools/jmodem/dos_names.h"
#include "tools/jmodem/exit_status.h"
#include "tools/jmodem/far_end_cancel.h"
#include "tools/jmodem/line_session.h"
#include "tools/jmodem/port_device.h"
#include "tools/jmodem/receive_folder.h"
#include "tools/jmodem/receive_policy.h"
#include "tools/jmodem/session_words.h"
#include "tools/jmodem/user_messages.h"
#include "tools/jmodem/visible_text.h"

namespace varlisk::jmodem {

namespace {

// The far end sends all the time while a file comes; this much quiet means none is coming.
constexpr int kSilenceSeconds = 10;

std::string Quoted(const std::string& name) {
  return "\"" + Visible(name) + "\"";
}

struct Kept {
  bool own = false;      // the receiving line's own name is among what was kept
  bool refused = false;  // something that came was not kept
};

// Moves in what passed and says what was refused.
Kept KeepWhatWasAsked(const ReceiveFolder& arrivals, const std::string& folder,
                      const std::string& dosFolder, const std::vector<std::string>& typedNames,
                      const std::vector<std::string>& offered) {
  Kept kept;
  for (const Judgement& judgement : JudgeArrivals(arrivals.PlainFiles(), typedNames, offered)) {
    const std::string arrived = Quoted(judgement.arrived);
    kept.refused = kept.refused || (judgement.verdict != Verdict::kKeep &&
                                    judgement.verdict != Verdict::kKeepAsTyped);
    switch (judgement.verdict) {
      case Verdict::kNotAsked:
        Say("refused " + arrived + ": not a name asked for");
        continue;
      case Verdict::kReserved:
        Say("refused " + arrived + ": a received file is never named " + Visible(judgement.typed));
        continue;
      case Verdict::kSecondOfAName:
        Say("refused " + arrived + ": a file of that name came already");
        continue;
      case Verdict::kHasFolders:
        Say("refused " + Quoted(judgement.offered) + ": a name with folders in it is never kept");
        continue;
      case Verdict::kKeep:
      case Verdict::kKeepAsTyped:
        break;
    }
    const std::string target = Visible(dosFolder + judgement.typed);
    std::string error;
    switch (MoveIntoPlace(JoinHostPath(arrivals.path(), judgement.arrived), folder, judgement.typed,
                          error)) {
      case MoveResult::kExists:
        kept.refused = true;
        Say("refused " + arrived + ": " + target + " is there already and stays as it is");
        continue;
      case MoveResult::kFailed:
        kept.refused = true;
        Say("could not store " + arrived + " as " + target + ": " + error);
        continue;
      case MoveResult::kMoved:
        break;
    }
    const bool own = SameIgnoringCase(judgement.typed, typedNames.front());
    kept.own = kept.own || own;
    if (judgement.verdict == Verdict::kKeepAsTyped) {
      Say("received " + arrived + ", stored as " + target + ", the name asked for");
    } else if (!own) {
      Say("received " + target + ", asked for later in this batch");
    } else {
      Say("received " + target);
    }
  }
  return kept;
}

// Nothing will be received: the far end, which may be sending already, is told so first.
int RefuseAndCancel(int port, const std::string& why) {
  TellTheFarEndToCancel(port);
  return Refuse(why);
}

}  // namespace

int Receive(const Request& request) {
  const DosPath path = SplitDosPath(request.path);
  if (path.name.empty()) {
    return RefuseAndCancel(request.port,
                           "no file name in \"" + Visible(request.path) + "\": nothing to receive");
  }
  if (IsReservedName(path.name)) {
    return RefuseAndCancel(request.port,
                           "a received file is never named " + Visible(path.name) +
                               " (the command interpreter would run it, or the launcher reads it)");
  }
  const std::optional<std::string> folder = FindFolder(path.folder);
  if (!folder) {
    std::string shown = path.folder;
    if (!shown.empty()) shown.pop_back();
    return RefuseAndCancel(request.port, "no folder \"" + Visible(shown) + "\" to receive into");
  }
  const BatchNames batch = NamesOfThisBatch(request.word, request.path);
  if (batch.holdsThisLine && ReceivedSince(*folder, path.name, batch.batchFile)) {
    Say(Visible(request.path) + " already received");
    return kExitDone;
  }
  const OpenedPort port = OpenPortDevice(request.port);
  if (port.fd < 0) return Refuse(port.error);
  std::string error;
  std::optional<ReceiveFolder> arrivals = ReceiveFolder::Make(*folder, error);
  if (!arrivals) {
    SendCancel(port.fd);
    close(port.fd);
    return Refuse("cannot receive into \"" + Visible(path.folder) + "\": " + error);
  }
  // rz looks only at its own empty folder: a name's folders are dropped, so a name that would
  // leave it (an absolute one, "..") is never looked up on our side; such names are refused
  // afterwards, from what the far end offered.
  const SessionEnd end = RunOverLine(
      port.fd, {.arguments = {"rz", "--binary", "--keep-uppercase", "--restricted", "--junk-path"},
                .folder = arrivals->path(),
                .silenceSeconds = kSilenceSeconds});
  close(port.fd);
  if (end.interruptedBy != 0) {
    arrivals.reset();
    Say("stopped by Control-C or a signal; what had arrived is not kept");
    EndBySignal(end.interruptedBy);
  }
  const std::string trouble = SessionTrouble("rz", end);
  if (!trouble.empty()) {
    // A file cut short looks like a whole one: after a failed session nothing is kept.
    const bool anything = !arrivals->PlainFiles().empty();
    arrivals.reset();
    return Fail("nothing received for " + Visible(request.path) + ": " + trouble +
                (anything ? "; what had arrived is not kept" : ""));
  }
  const Kept kept =
      KeepWhatWasAsked(*arrivals, *folder, path.folder, batch.names, end.offeredNames);
  arrivals.reset();
  if (!kept.own) return Fail("nothing received for " + Visible(request.path));
  // What was refused is worth reading before the launcher clears the screen.
  if (kept.refused) LetTheUserRead();
  return kExitDone;
}

}  // namespace varlisk::jmodem
