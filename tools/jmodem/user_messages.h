#pragma once
// What the adapter tells the user: one line each on standard error, behind "JMODEM: ", and the
// same line in the launcher's outcome record when it lent us one, so that it is still there once
// the launcher has given the terminal back. When a transfer failed and a person is at the
// terminal, the message stays until Enter (or about 30 s), since the launcher clears the screen
// as soon as we end.

#include <string>

namespace varlisk::jmodem {

// Before anything else: the launcher's outcome record stays out of the programs we run.
void KeepTheRecordToOurselves();

void Say(const std::string& text);

// Whether an earlier JMODEM of the same run of the launcher (an earlier line of the batch) said
// these very words: what was said and waited on once is not said and waited on again.
bool SaidBefore(const std::string& text);

// Waits for Enter when standard input is the terminal and we are in its foreground; at most
// the seconds given. The question goes to that terminal, wherever standard error goes; no
// terminal to ask on, no wait.
void LetTheUserRead(int seconds = 30);

}  // namespace varlisk::jmodem
