/*
 * Draws the main screen from the settings, opens the port, then hands control for good to a
 * dialogue or the exit. The status rows are printed before the port is tried, so they show the
 * configured values whatever comes of the open. A port problem takes another way: it goes to the
 * console as a note for after the end.
 */
#include <string>

#include "launcher/banner.h"
#include "launcher/launcher.h"
#include "launcher/port_choice.h"
#include "launcher/screen_places.h"

namespace varlisk {

void Launcher::NotePortProblem() {
  // Calling an empty std::function would throw, so a launcher without a note source says nothing.
  if (!portNote_) return;
  std::string note = portNote_(PortFromSetting(settings_.ComPort));
  if (!note.empty()) console_.NoteAfterExit(std::move(note));
}

Launcher::Launcher(Console& console, Tcq& tcq, UartDriver& uart, Fileq& fileq, FileLayer& files,
                   const LauncherSettings& settings)
    : console_(console),
      tcq_(tcq),
      uart_(uart),
      fileq_(fileq),
      files_(files),
      settings_(settings) {}

void Launcher::ShowMainScreen() {
  using namespace screen_text;
  // Rows 1 to 8 follow each other, so a wrapped row pushes the rest down.
  for (const Text& row : BannerRows()) console_.PrintLine(row);
  console_.PrintLine(SeparatorRow());
  console_.SetColors(colour::kBrightRed, colour::kBlue);
  console_.PrintLine(Text(kInitializingPrefix) + settings_.ComPort + kInitializingAt +
                     settings_.BaudRate + kInitializingSuffix);
  console_.SetColors(colour::kBrightWhite, colour::kBlue);
  console_.PrintLine(SeparatorRow());
  console_.SetColors(colour::kBrightRed, colour::kBlue);
  // The stored bytes, as the PC shows them: each byte one code page 437 cell, so that the row
  // wraps where the PC's does.
  console_.PrintLine(Text(kDownloadPathPrefix) + settings_.DownloadPath + kUploadPathPrefix +
                     settings_.UploadPath);
  console_.SetColors(colour::kBrightWhite, colour::kBlue);
  console_.PrintLine(SeparatorRow());
  console_.SetColors(colour::kBrightWhite, colour::kBlue);

  SetUpComPort();
  // Comes after the set-up because the note reports on an open that has already been tried.
  NotePortProblem();

  // An absolute position: however many rows a long path made the status text take, the menu starts
  // at row 10.
  console_.LocateCursor(screen_place::kMenuFirstRow, screen_place::kFirstColumn);
  console_.SetColors(colour::kBrightWhite, colour::kBlue);
  console_.PrintLine(kMenuSend);
  console_.PrintLine(kMenuReceive);
  console_.PrintLine(kMenuExit);
  console_.LocateCursor(screen_place::kMenuPromptRow, screen_place::kFirstColumn);
  console_.PrintLine(kMenuPrompt);
  // From column 6 to column 80 there are 80 - 6 + 1 = 75 cells.
  static_assert(std::char_traits<char>::length(kNotice) <=
                    screen_place::kScreenColumns - screen_place::kNoticeColumn + 1,
                "the notice must stay on its row");
  console_.LocateCursor(screen_place::kNoticeRow, screen_place::kNoticeColumn);
  console_.PrintLine(kNotice);
  console_.PrintLine(kContact);

  const Text menuKey = console_.ReadKey();
  // None of these calls returns, so the tests need no else.
  if (menuKey == "1") SendDialogue();
  if (menuKey == "2") BatchReceiveDialogue();
  if (menuKey == "3") ExitLauncher();
  // Any other key, one without a character included, sends.
  SendDialogue();
}

}  // namespace varlisk
