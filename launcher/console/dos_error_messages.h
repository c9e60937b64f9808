#pragma once
// The failure-report message for a DOS error code, as the language runtime names it.

#include <cstdint>

#include "platform/types.h"

namespace varlisk {

Text MessageForDosError(uint16_t dosError);

}  // namespace varlisk
