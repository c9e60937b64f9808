#pragma once
// How a run of sz or rz ended, in words for the user.

#include <string>

#include "tools/jmodem/line_session.h"

namespace varlisk::jmodem {

// Empty when the program ended with status 0 and nothing cut the session short.
std::string SessionTrouble(const std::string& program, const SessionEnd& end);

}  // namespace varlisk::jmodem
