#pragma once
// "S<port> <path>": sends the file with sz over the port's device.

#include "tools/jmodem/request.h"

namespace varlisk::jmodem {

// The exit status: 0 sent, 1 the transfer failed, 2 nothing could be begun.
int Send(const Request& request);

}  // namespace varlisk::jmodem
