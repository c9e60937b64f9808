#pragma once
// terminfo's padding: "$<5>", "$<50/>", "$<2.5*>" in a capability ask the sender to pause
// (tputs sends pad characters or waits). Terminals of today, and the serial consoles that use
// the vt100 entries (all of them xon, flow controlled), need no pause; written out, the padding
// shows on the screen as text. The program therefore sends capabilities without it.

#include <string>
#include <string_view>

namespace varlisk::host {

// The capability without its padding; text that only looks like padding ("$<x>", a "$<" never
// closed) stays, as tputs leaves it.
std::string WithoutPadding(std::string_view capability);

}  // namespace varlisk::host
