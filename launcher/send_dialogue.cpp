/*
 * Asks for a file name, shows the command line, runs it and ends the program. The port is closed
 * here only after the command has run, and EndProgram stands last because nothing after it is
 * reached.
 */
#include "launcher/jmodem_command.h"
#include "launcher/launcher.h"
#include "launcher/screen_places.h"

namespace varlisk {

void Launcher::SendDialogue() {
  using namespace screen_text;
  console_.LocateCursor(screen_place::kSendPromptRow, screen_place::kSendPromptColumn);
  console_.SetColors(colour::kBrightRed, colour::kBlue);
  const Text name = console_.ReadLine(kSendPrompt);
  const Text jmodemCommand = SendCommandLine(settings_.ComPort, settings_.UploadPath, name);
  console_.LocateCursor(screen_place::kCommandLineRow, screen_place::kCommandLineColumn);
  console_.SetColors(colour::kBrightWhite, colour::kBlue);
  // The label takes 24 of the 65 columns, so a command line over 41 characters moves down a row.
  console_.PrintLine(kCommandLineIs + jmodemCommand);
  console_.RunCommand(SendCommandLine(settings_.ComPort, settings_.UploadPath, name),
                      run_site::kSendDialogue);
  console_.WaitOrKey(1);
  tcq_.ComClose();
  console_.ClearScreen();
  console_.EndProgram();
}

}  // namespace varlisk
