#pragma once
// The mapping between a line's framing and a host tty's control flags, kept apart from the
// device so that it can be checked on its own: a pty forces eight bits and no parity, so it
// cannot show most of these.

#include <cstdint>
#include <optional>

#include "platform/host/interfaces/serial_line.h"

namespace varlisk::host {

// The control flags with character size, parity (odd, even, mark, space) and stop bits taken
// from the settings, the receiver on (CREAD), modem-line blocking off (CLOCAL) and hardware
// flow control off; every other bit (HUPCL, the speed) as it was.
uint32_t TermiosControlFlags(uint32_t controlFlags, const LineSettings& settings);
// The control flags to give a tty back with at the end: the framing and speed the program set
// and HUPCL as it follows DTR (from now), everything no UART register names (flow control,
// CLOCAL, CREAD, ...) as found.
uint32_t GivenBackControlFlags(uint32_t found, uint32_t now);
// The framing that control flags describe (the rate is not read here).
LineSettings FramingFromTermios(uint32_t controlFlags);

// The speed code for a rate that a standard code names exactly, or nothing.
std::optional<uint32_t> StandardSpeedCode(uint32_t bitsPerSecond);
// The rate a standard speed code names, or 0.
uint32_t RateOfSpeedCode(uint32_t speedCode);
// A UART's receiver samples each bit at its middle, so sender and receiver may differ by about
// half a bit over a ten-bit character: 5 %, shared between both ends, leaves each about 2 %.
// A rate run within that of the one asked for is the same rate to the far end.
inline constexpr uint32_t kRateToleranceParts = 50;  // 1/50 = 2 %
// Whether running at `running` bps serves a line set to `asked` bps (0: the rate is unknown).
bool RateWithinTolerance(uint32_t asked, uint32_t running);
// The standard rate nearest to the given one.
uint32_t NearestStandardRate(uint32_t bitsPerSecond);

}  // namespace varlisk::host
