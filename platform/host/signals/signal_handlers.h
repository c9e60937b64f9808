#pragma once
// The process's signal handling while it owns the terminal. Every signal whose default action
// ends the process (terminate, hang-up, interrupt, quit, the user and timer signals, the CPU and
// file-size limits, ...) ends a running child first (passed on, then killed after a grace), then
// runs the clean-ups and ends the process by the same signal, as it would have ended without
// them. (While a child runs, interrupt and quit are ignored here and reach only the child.) The
// fault signals end a running child too, run the clean-ups and pass the signal on to whoever
// handled it before (a core dump, a sanitizer's report). A broken pipe is ignored: a write to a
// reader that has gone fails, and the writer treats that as the end of the terminal.
//
// A stop (SIGTSTP) gives the terminal and the line back and stops the process; when it continues
// they are taken back and the whole screen is drawn again. A running child holds both meanwhile:
// the stop and the continue are passed on to it instead.
//
// A signal that was ignored when the process started stays ignored, as whoever started it wanted
// (nohup and the like). SIGWINCH only notes that the size changed.

namespace varlisk::host {

void InstallSignalHandlers();
// Puts back what was there before InstallSignalHandlers.
void RestoreSignalHandlers();

// True once after each change of the terminal's size, and after each continue.
bool TakeWindowSizeChange();
// True once after the process continued from a stop: what the terminal shows is unknown.
bool TakeScreenLost();

// Whether the signal is ignored here for the process's own sake only: a child gets its default
// action back.
bool IgnoredOnlyByUs(int signalNumber);

}  // namespace varlisk::host
