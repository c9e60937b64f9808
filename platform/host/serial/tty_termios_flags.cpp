/*
 * Translates between a line's framing and rate and the control flags and speed codes of termios.
 * The functions keep no state and touch no device: the caller passes in flags it has read and gets
 * back flags to set. Framing is mapped through bit masks, rates through one table of exact pairs
 * that the lookups in both directions and the nearest-rate search share.
 */
#include "platform/host/serial/tty_termios_flags.h"

#include <termios.h>

#include <array>
#include <cstdlib>
#include <type_traits>
#include <utility>

namespace varlisk::host {

// The header passes flags as uint32_t; equal width and no sign mean that no bit is lost either
// way.
static_assert(sizeof(tcflag_t) == sizeof(uint32_t) && std::is_unsigned_v<tcflag_t>);

namespace {
constexpr std::array<std::pair<uint32_t, speed_t>, 17> kStandardRates{{
    {50, B50},
    {75, B75},
    {110, B110},
    {134, B134},
    {150, B150},
    {200, B200},
    {300, B300},
    {600, B600},
    {1200, B1200},
    {1800, B1800},
    {2400, B2400},
    {4800, B4800},
    {9600, B9600},
    {19200, B19200},
    {38400, B38400},
    {57600, B57600},
    {115200, B115200},
}};

tcflag_t SizeFlag(uint8_t dataBits) {
  switch (dataBits) {
    case 5:
      return CS5;
    case 6:
      return CS6;
    case 7:
      return CS7;
    default:
      return CS8;
  }
}
}  // namespace

// With CRTSCTS | CS7 found and CLOCAL | CS8 now, the result is CRTSCTS | CS8: the size is in the
// mask, the other two are not.
uint32_t GivenBackControlFlags(uint32_t found, uint32_t now) {
  constexpr tcflag_t kSetByTheProgram =
      CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CBAUD | CBAUDEX | CIBAUD | HUPCL;
  return (now & kSetByTheProgram) | (found & ~kSetByTheProgram);
}

uint32_t TermiosControlFlags(uint32_t controlFlags, const LineSettings& settings) {
  tcflag_t flags = controlFlags;
  // Sizes are values of a field, not single flags, so the old one must go first: on Linux CS6 ORed
  // onto CS7 would read as CS8.
  flags &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
  flags |= SizeFlag(settings.dataBits) | CREAD | CLOCAL;
  if (settings.stopBits >= 2) flags |= CSTOPB;
  switch (settings.parity) {
    case Parity::kNone:
      break;
    case Parity::kOdd:
      flags |= PARENB | PARODD;
      break;
    case Parity::kEven:
      flags |= PARENB;
      break;
    // With CMSPAR the parity bit is fixed: PARODD makes it 1 (mark), without it 0 (space).
    case Parity::kMark:
      flags |= PARENB | CMSPAR | PARODD;
      break;
    case Parity::kSpace:
      flags |= PARENB | CMSPAR;
      break;
  }
  return flags;
}

LineSettings FramingFromTermios(uint32_t controlFlags) {
  LineSettings settings;
  switch (controlFlags & CSIZE) {
    case CS5:
      settings.dataBits = 5;
      break;
    case CS6:
      settings.dataBits = 6;
      break;
    case CS7:
      settings.dataBits = 7;
      break;
    default:
      settings.dataBits = 8;
      break;
  }
  settings.stopBits = (controlFlags & CSTOPB) ? 2 : 1;
  // PARODD and CMSPAR may be left set while parity is off, so PARENB decides first.
  if (!(controlFlags & PARENB)) {
    settings.parity = Parity::kNone;
  } else if (controlFlags & CMSPAR) {
    settings.parity = (controlFlags & PARODD) ? Parity::kMark : Parity::kSpace;
  } else {
    settings.parity = (controlFlags & PARODD) ? Parity::kOdd : Parity::kEven;
  }
  return settings;
}

std::optional<uint32_t> StandardSpeedCode(uint32_t bitsPerSecond) {
  for (const auto& [rate, code] : kStandardRates) {
    if (rate == bitsPerSecond) return code;
  }
  return std::nullopt;
}

uint32_t RateOfSpeedCode(uint32_t speedCode) {
  for (const auto& [rate, code] : kStandardRates) {
    if (code == speedCode) return rate;
  }
  return 0;
}

bool RateWithinTolerance(uint32_t asked, uint32_t running) {
  if (running == 0) return false;
  // Multiplying avoids a rounded division, and 64 bits keep the difference signed. For 10000 asked
  // and 9600 running, 400 * 50 = 20000 exceeds 10000: refused.
  return std::llabs(int64_t{running} - asked) * kRateToleranceParts <= int64_t{asked};
}

uint32_t NearestStandardRate(uint32_t bitsPerSecond) {
  uint32_t best = kStandardRates.front().first;
  for (const auto& entry : kStandardRates) {
    const uint32_t rate = entry.first;
    // Strictly nearer, so a tie keeps the lower rate: 122 gives 110, not 134.
    if (std::llabs(int64_t{rate} - bitsPerSecond) < std::llabs(int64_t{best} - bitsPerSecond)) {
      best = rate;
    }
  }
  return best;
}

}  // namespace varlisk::host
