#pragma once
// The failure-report message for a DOS error code, as the language runtime names it.

#include <cstdint>

#include "platform/core/types.h"

namespace varlisk {

Text MessageForDosError(uint16_t dosError);
// The message for the status the file layer recorded after a write: there a short write (8)
// means the disk is full; any other code names the DOS or critical error.
Text MessageForWriteStatus(StatusCode status);

}  // namespace varlisk
