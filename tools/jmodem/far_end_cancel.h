#pragma once
// A receive refused before rz starts, while the far end may already be sending: it is told to
// cancel (ZMODEM's cancel), so that it does not wait for a receiver that never answers. Only on
// a device the port rule lets us use; when it does not, nothing goes on the line and the
// refusal says why.

namespace varlisk::jmodem {

// Eight CANs cancel a ZMODEM session at the far end; the backspaces wipe them from a terminal.
inline constexpr char kZmodemCancel[] = "\x18\x18\x18\x18\x18\x18\x18\x18\b\b\b\b\b\b\b\b";

// Opens the port's device as a transfer would, sends the cancel and closes it again.
void TellTheFarEndToCancel(int port);
// The same on a device already open for the transfer.
void SendCancel(int deviceFd);

}  // namespace varlisk::jmodem
