#pragma once
// Standard input, output and error as a program may rely on them. A process started with one of
// them closed would give that number to the next file it opens: the serial line would become the
// keyboard, or the screen and the reports would go out on the line.

namespace varlisk::host {

// Puts /dev/null onto each of descriptors 0, 1 and 2 that is closed. Call it first, before
// anything else is opened. False when one could not be filled; the process must not go on then.
bool FillClosedStandardDescriptors();

}  // namespace varlisk::host
