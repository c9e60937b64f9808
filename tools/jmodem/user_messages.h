#pragma once
// What the adapter tells the user: one line each on standard error, behind "JMODEM: ". When a
// transfer failed and a person is at the terminal, the message stays until Enter (or about
// 30 s), since the launcher clears the screen as soon as we end.

#include <string>

namespace varlisk::jmodem {

void Say(const std::string& text);

// Waits for Enter when standard input is the terminal and we are in its foreground; at most
// the seconds given.
void LetTheUserRead(int seconds = 30);

}  // namespace varlisk::jmodem
