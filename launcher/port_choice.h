#pragma once
// Which port and line rate the settings choose. Exact, case-sensitive comparisons: anything
// unrecognised falls back to port 1 and 57600 bps.

#include <cstdint>

#include "platform/core/types.h"

namespace varlisk {

int16_t PortFromSetting(const Text& comPort);
int32_t RateFromSetting(const Text& baudRate);

}  // namespace varlisk
