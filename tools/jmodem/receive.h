#pragma once
// "R<port> <path>": receives with rz over the port's device into a folder of our own, then keeps
// what the user asked for in the download folder (see receive_policy.h).

#include "tools/jmodem/request.h"

namespace varlisk::jmodem {

// The exit status: 0 the asked file is there, 1 it did not come, 2 nothing could be begun.
int Receive(const Request& request);

}  // namespace varlisk::jmodem
