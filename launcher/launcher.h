#pragma once
// The launcher after start-up: the main screen and its menu, the send and batch receive
// dialogues, the port set-up and every way out. One straight line: each dialogue ends the
// program, so nothing here returns to the menu.

#include <cstdint>
#include <functional>
#include <string>

#include "files/file_layer.h"
#include "files/fileq.h"
#include "launcher/console/console.h"
#include "launcher/settings.h"
#include "platform/core/types.h"
#include "serial/tcq.h"
#include "serial/uart_driver.h"

namespace varlisk {

// The screen texts, exactly as the program shows them.
namespace screen_text {
inline constexpr const char* kInitializingPrefix = "          Initializing Comport ";
inline constexpr const char* kInitializingAt = " At ";
inline constexpr const char* kInitializingSuffix = " Baud For Jmodem Send Or Receive";
inline constexpr const char* kDownloadPathPrefix = "          Download Path Is: ";
inline constexpr const char* kUploadPathPrefix = "  And Upload Path Is: ";
inline constexpr const char* kMenuSend = "               1}  Send A File With Jmodem Protocol";
inline constexpr const char* kMenuReceive =
    "               2)  Receive A File With Jmodem Protocol";
inline constexpr const char* kMenuExit =
    "               3}  Exit and Return To Communications Program";
inline constexpr const char* kMenuPrompt =
    "               Press Selection (1, 2, 3) to Begin Jmodem Transfer ";
// At most 75 characters, so that it stays on its row from screen_place::kNoticeColumn.
inline constexpr const char* kNotice =
    "Varlisk - a free full-screen launcher for the Jmodem transfer protocol";
inline constexpr const char* kContact =
    "     Questions and suggestions are welcome on the Varlisk Support BBS.";
inline constexpr const char* kSendPrompt = "Enter The Name Of The File To Send: ";
inline constexpr const char* kCommandLineIs = "Jmodem Command Line Is: ";
inline constexpr const char* kBatchTitle = "                         Jmodem Batch Entry Window";
inline constexpr const char* kAddAnother = "Add Another File? (1=Y/2=N) ";
inline constexpr const char* kExecutingBatch =
    "                   Varlisk Exicuting Jmodem Batch Protocol";
inline constexpr const char* kBatchFileName = "VARGET.BAT";
}  // namespace screen_text

// Added to the console's RunCommand failure offsets, so that a report tells the dialogue apart.
namespace run_site {
inline constexpr uint16_t kSendDialogue = 0x0000;
inline constexpr uint16_t kBatchReceiveDialogue = 0x1000;
}  // namespace run_site

class Launcher {
 public:
  // Names a batch receive dialogue asks for at most.
  static constexpr int kMaxBatchNames = 6;
  static constexpr int16_t kRingSize = 128;

  Launcher(Console& console, Tcq& tcq, UartDriver& uart, Fileq& fileq, FileLayer& files,
           const LauncherSettings& settings);

  // Draws the screen, sets up the port, reads the menu key and runs the chosen dialogue.
  [[noreturn]] void ShowMainScreen();
  // Opens the configured port with 128-byte rings, no parity, 8 data bits, 1 stop bit and the
  // configured rate. The outcome is not examined: a failed open changes nothing for the user.
  void SetUpComPort();
  [[noreturn]] void SendDialogue();
  [[noreturn]] void BatchReceiveDialogue();
  // Clears the screen, closes every file of the file layer and the port, and ends.
  [[noreturn]] void ExitLauncher();

  // The note after exit about a port whose host device could not be opened (empty: it opened).
  // Without it, nothing is said about the port.
  void SetPortNote(std::function<std::string(int16_t port)> portNote) {
    portNote_ = std::move(portNote);
  }

  // Releases the port before a failure or break report ends the program, so that its interrupt
  // handler never stays attached.
  void ReleasePort();

  StatusCode status() const { return status_; }

 private:
  // Writes one entry's line into the batch file: created anew for the first, appended after.
  // A file that cannot be opened or written ends the program with the report for its error.
  void AppendBatchLine(int entry, const Text& commandLine);
  // A port that could not be opened: said once the program has ended, never on the screen.
  void NotePortProblem();

  Console& console_;
  Tcq& tcq_;
  UartDriver& uart_;
  Fileq& fileq_;
  FileLayer& files_;
  const LauncherSettings& settings_;
  // The one status variable every library call of the launcher shares; examined only after the
  // batch file's open, whose failure would leave a stale or missing batch file to run.
  StatusCode status_ = 0;
  FileNumber batchFile_ = 0;
  std::function<std::string(int16_t)> portNote_;
};

}  // namespace varlisk
