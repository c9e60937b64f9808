#pragma once
// The JMODEM command lines, joined with nothing in between: the program word, the direction
// letter glued to the port text, one blank, the path and the typed name.

#include "platform/core/types.h"

namespace varlisk {

Text SendCommandLine(const Text& comPort, const Text& uploadPath, const Text& name);
Text ReceiveCommandLine(const Text& comPort, const Text& downloadPath, const Text& name);

}  // namespace varlisk
