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
#include "tools/jmodem/receive_record.h"
#include "tools/jmodem/session_words.h"
#include "tools/jmodem/transfer_limits.h"
#include "tools/jmodem/user_messages.h"
#include "tools/jmodem/visible_text.h"

namespace varlisk::jmodem {

namespace {

std::string Quoted(const std::string& name) {
  return "\"" + Visible(name) + "\"";
}

// The download folder as the user typed it, for the words.
std::string ShownFolder(const std::string& dosFolder) {
  return dosFolder.empty() ? "the current folder" : Visible(dosFolder);
}

struct Kept {
  bool own = false;      // the receiving line's own name is among what was kept
  bool refused = false;  // something that came was not kept
  bool any = false;      // something was kept
};

// Moves in what passed and says what was refused. What is whole but cannot be moved stays in
// the receiving folder, and the user is told where.
Kept KeepWhatWasAsked(ReceiveFolder& arrivals, const std::string& folder,
                      const std::string& dosFolder, const std::vector<std::string>& typedNames,
                      const std::vector<ZmodemOffer>& offers, bool offersKnown) {
  Kept kept;
  const std::vector<std::string> files = arrivals.PlainFiles();
  if (!files.empty() && !arrivals.StillInPlace()) {
    kept.refused = true;
    Say("refused all that arrived: the receiving folder in " + ShownFolder(dosFolder) +
        " was moved or replaced meanwhile");
    return kept;
  }
  for (const Judgement& judgement : JudgeArrivals(files, typedNames, offers, offersKnown)) {
    const std::string arrived = Quoted(judgement.arrived);
    const bool passed =
        judgement.verdict == Verdict::kKeep || judgement.verdict == Verdict::kKeepAsTyped;
    kept.refused = kept.refused || !passed;
    // Should the folder stay for a file that cannot be moved, only such files stay in it.
    if (!passed) arrivals.Remove(judgement.arrived);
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
      case Verdict::kOfferUnknown:
        Say("refused " + arrived + ": the far end's offer of it could not be read");
        continue;
      case Verdict::kCutShort:
        Say("not kept " + arrived + ": it did not arrive whole");
        continue;
      case Verdict::kKeep:
      case Verdict::kKeepAsTyped:
        break;
    }
    if (arrivals.SizeOf(judgement.arrived) != judgement.length) {
      kept.refused = true;
      arrivals.Remove(judgement.arrived);
      Say("not kept " + arrived + ": it did not arrive whole");
      continue;
    }
    const std::string target = Visible(dosFolder + judgement.typed);
    std::string error;
    switch (arrivals.MoveIntoPlace(judgement.arrived, judgement.typed, error)) {
      case MoveResult::kExists:
        kept.refused = true;
        arrivals.Remove(judgement.arrived);
        Say("refused " + arrived + ": " + target + " is there already and stays as it is");
        continue;
      case MoveResult::kFailed:
        // Whole: it is not thrown away.
        kept.refused = true;
        arrivals.Keep();
        Say("could not store " + arrived + " as " + target + ": " + error + "; it stays in " +
            Quoted(JoinHostPath(arrivals.path(), judgement.arrived)));
        continue;
      case MoveResult::kMoved:
        break;
    }
    (void)folder;
    kept.any = true;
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

// Said once in a batch, by the first line that finds the line gone.
constexpr char kLineGone[] = "the line has gone: the rest of this batch ends at once";

// Nothing will be received: the far end, which may be sending already, is told so first.
int RefuseAndCancel(int port, const std::string& why) {
  TellTheFarEndToCancel(port);
  return Refuse(why);
}

// An adapter that was killed leaves its receiving folder: what it had recorded as whole is
// kept as it would have been, the rest goes.
void KeepWhatWasLeftBehind(const std::string& folder) {
  for (ReceiveFolder& left : ReceiveFolder::LeftBehind(folder)) {
    const std::optional<ReceiveRecord> record = ParseRecord(left.ReadRecord());
    if (!record || record->typedNames.empty() || left.PlainFiles().empty()) continue;
    Say("found what an earlier receive into " + ShownFolder(record->dosFolder) +
        " left behind when it was cut off");
    const Kept kept = KeepWhatWasAsked(left, folder, record->dosFolder, record->typedNames,
                                       record->offers, record->offersKnown);
    if (kept.refused) LetTheUserRead();
  }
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
  KeepWhatWasLeftBehind(*folder);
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
  if (arrivals->OthersMayWrite()) {
    Say(ShownFolder(path.folder) +
        " may be written by other users of this machine: " + "check what you receive there");
  }
  // What is whole is recorded as it becomes known, so that a kill loses none of it.
  ReceiveRecord record{batch.names, path.folder, {}, true};
  arrivals->WriteRecord(RecordText(record));
  // rz looks only at its own empty folder: a name's folders are dropped, so a name that would
  // leave it (an absolute one, "..") is never looked up on our side; such names are refused
  // afterwards, from what the far end offered.
  TransferProgram program;
  program.arguments = {"rz", "--binary", "--keep-uppercase", "--restricted", "--junk-path"};
  program.folder = arrivals->path();
  program.folderFd = arrivals->filesFd();
  program.quietLimit = ReceiveQuietLimit();
  program.receives = true;
  program.offersChanged = [&](const std::vector<ZmodemOffer>& offers, bool known) {
    record.offers = offers;
    record.offersKnown = known;
    arrivals->WriteRecord(RecordText(record));
  };
  const SessionEnd end = RunOverLine(port.fd, program);
  close(port.fd);
  // A file cut short looks like a whole one on disk: only what the far end ended at its
  // announced length, and rz took, is kept, however the session ended.
  const Kept kept =
      KeepWhatWasAsked(*arrivals, *folder, path.folder, batch.names, end.offers, end.offersKnown);
  arrivals.reset();
  if (end.interruptedBy != 0) {
    Say(kept.any ? "stopped by Control-C or a signal; what had arrived whole is kept"
                 : "stopped by Control-C or a signal; what had arrived is not kept");
    EndBySignal(end.interruptedBy);
  }
  const std::string trouble = SessionTrouble("rz", end);
  if (end.lineGone) {
    // Every later line of the batch finds it gone too: each names its file, the wait is once.
    Say(kept.own ? "the session then failed: " + trouble
                 : "nothing received for " + Visible(request.path) + ": " + trouble);
    if (!SaidBefore(kLineGone)) {
      Say(kLineGone);
      LetTheUserRead();
    }
    return kept.own ? kExitDone : kExitTransferFailed;
  }
  if (!kept.own) {
    return Fail("nothing received for " + Visible(request.path) +
                (trouble.empty() ? "" : ": " + trouble));
  }
  if (!trouble.empty()) {
    Say("the session then failed: " + trouble);
    LetTheUserRead();
    return kExitDone;
  }
  // What was refused is worth reading before the launcher clears the screen.
  if (kept.refused) LetTheUserRead();
  return kExitDone;
}

}  // namespace varlisk::jmodem
