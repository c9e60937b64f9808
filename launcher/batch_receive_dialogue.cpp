#include <array>

#include "launcher/console/dos_error_messages.h"
#include "launcher/console/failure_sites.h"
#include "launcher/jmodem_command.h"
#include "launcher/launcher.h"
#include "launcher/screen_places.h"

namespace varlisk {

namespace {

constexpr std::array<const char*, Launcher::kMaxBatchNames> kOrdinals{"First",  "Second", "Third",
                                                                      "Fourth", "Fifth",  "Sixth"};

// The entry whose question stands out in bright red; the others ask in bright white.
constexpr int kBrightRedQuestionEntry = 4;

int16_t QuestionColour(int entry) {
  return entry == kBrightRedQuestionEntry ? colour::kBrightRed : colour::kBrightWhite;
}

}  // namespace

void Launcher::BatchReceiveDialogue() {
  using namespace screen_text;
  console_.ClearScreen();
  console_.SetColors(colour::kBrightWhite, colour::kBlue);
  console_.PrintLine(kBatchTitle);

  for (int entry = 1; entry <= kMaxBatchNames; ++entry) {
    console_.SetColors(colour::kBrightRed, colour::kBlue);
    const Text name =
        console_.ReadLine(Text("Enter The Name Of The ") + kOrdinals[entry - 1] + " Download: ");
    const Text commandLine = ReceiveCommandLine(settings_.ComPort, settings_.DownloadPath, name);
    console_.SetColors(colour::kBrightWhite, colour::kBlue);
    console_.PrintLine(kCommandLineIs + commandLine);
    AppendBatchLine(entry, commandLine);
    if (entry == kMaxBatchNames) break;
    console_.SetColors(QuestionColour(entry), colour::kBlue);
    if (console_.ReadLine(kAddAnother) == "2") break;
  }

  // In the colours in force; shown only for an instant before the screen is cleared.
  console_.PrintLine(kExecutingBatch);
  console_.ClearScreen();
  console_.WaitOrKey(1);
  console_.SetColors(colour::kBrightWhite, colour::kBlack);
  console_.ClearScreen();
  console_.RunCommand(kBatchFileName, run_site::kBatchReceiveDialogue);
  ExitLauncher();
}

void Launcher::AppendBatchLine(int entry, const Text& commandLine) {
  if (entry == 1) {
    // 15 asks nothing of DOS and clears the status, which OpenFile needs to act at all.
    int16_t handles = 15;
    fileq_.SetHandleCount(handles, status_);
  }
  int16_t bufferSize = 0;
  fileq_.OpenFile(screen_text::kBatchFileName, entry == 1 ? "CW" : "WA", bufferSize, batchFile_,
                  status_);
  // A batch file that misses this line (or still holds an earlier run's lines) must not run:
  // the report ends the program, and the lines written so far stay as they are.
  if (status_ != 0) {
    console_.FailInLauncher(MessageForDosError(static_cast<uint16_t>(status_)),
                            failure_site::kBatchFileOpen);
  }
  files_.FileWriteLine(batchFile_, commandLine);
  const StatusCode written = files_.FileStatus(batchFile_);
  const StatusCode closed = fileq_.CloseFile(batchFile_);
  if (written != 0) {
    console_.FailInLauncher(MessageForWriteStatus(written), failure_site::kBatchFileWrite);
  }
  // The close is where DOS puts the line on the disk; a line it could not keep is as good as
  // missing.
  if (closed != 0) {
    console_.FailInLauncher(MessageForDosError(static_cast<uint16_t>(closed)),
                            failure_site::kBatchFileClose);
  }
}

}  // namespace varlisk
