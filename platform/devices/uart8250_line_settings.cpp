/*
 * Translates the UART's line control byte and divisor into host line settings and back, and works
 * out how long one character takes. Rate and timing both go through EffectiveDivisor, so a latch
 * value of 0 never reaches a division. Nothing is stored between calls.
 */
#include "platform/devices/uart8250_line_settings.h"

#include "platform/devices/uart8250_registers.h"

namespace varlisk::uart {

namespace {
uint32_t EffectiveDivisor(uint16_t divisor) {
  return divisor == 0 ? 0x10000u : divisor;
}
}  // namespace

uint32_t BitsPerSecondForDivisor(uint16_t divisor) {
  const uint32_t d = EffectiveDivisor(divisor);
  // Adding half the divisor rounds to the nearest rate: divisor 0 gives (115200 + 32768) / 65536 =
  // 2, where plain division would give 1.
  return (kBaseBitsPerSecond + d / 2) / d;
}

uint16_t DivisorForBitsPerSecond(uint32_t bitsPerSecond) {
  if (bitsPerSecond == 0) return 0;
  // Without this, a rate of 300000 would round down to divisor 0, which means 65536, the slowest
  // rate instead of the fastest.
  if (bitsPerSecond >= kBaseBitsPerSecond) return 1;
  const uint32_t divisor = (kBaseBitsPerSecond + bitsPerSecond / 2) / bitsPerSecond;
  return static_cast<uint16_t>(divisor > 0xFFFF ? 0 : divisor);
}

host::LineSettings LineSettingsFor(uint8_t lineControl, uint16_t divisor) {
  host::LineSettings settings;
  settings.bitsPerSecond = BitsPerSecondForDivisor(divisor);
  settings.dataBits = static_cast<uint8_t>(5 + (lineControl & kLcrWordLengthMask));
  // With five data bits this bit means 1.5 stop bits, yet 2 is reported here; CharacterNanos keeps
  // the half.
  settings.stopBits = (lineControl & kLcrTwoStopBits) ? 2 : 1;
  settings.breakOn = (lineControl & kLcrBreak) != 0;
  if (!(lineControl & kLcrParityEnable)) {
    settings.parity = host::Parity::kNone;
  } else if (lineControl & kLcrStickParity) {
    settings.parity = (lineControl & kLcrEvenParity) ? host::Parity::kSpace : host::Parity::kMark;
  } else {
    settings.parity = (lineControl & kLcrEvenParity) ? host::Parity::kEven : host::Parity::kOdd;
  }
  return settings;
}

uint8_t LineControlFor(const host::LineSettings& settings) {
  uint8_t value = static_cast<uint8_t>((settings.dataBits - 5) & kLcrWordLengthMask);
  if (settings.stopBits >= 2) value |= kLcrTwoStopBits;
  if (settings.breakOn) value |= kLcrBreak;
  switch (settings.parity) {
    case host::Parity::kNone:
      break;
    case host::Parity::kOdd:
      value |= kLcrParityEnable;
      break;
    case host::Parity::kEven:
      value |= kLcrParityEnable | kLcrEvenParity;
      break;
    case host::Parity::kMark:
      value |= kLcrParityEnable | kLcrStickParity;
      break;
    case host::Parity::kSpace:
      value |= kLcrParityEnable | kLcrStickParity | kLcrEvenParity;
      break;
  }
  return value;
}

int64_t CharacterNanos(uint8_t lineControl, uint16_t divisor) {
  // Counted in half bits so that one and a half stop bits stay exact.
  const int dataBits = 5 + (lineControl & kLcrWordLengthMask);
  int halfBits = 2 * (1 + dataBits);
  if (lineControl & kLcrParityEnable) halfBits += 2;
  if (lineControl & kLcrTwoStopBits) {
    halfBits += dataBits == 5 ? 3 : 4;
  } else {
    halfBits += 2;
  }
  // Widened to 64 bits before multiplying. Eight data bits, no parity and one stop bit make 20
  // half bits; at divisor 12 that is 20 * 12 * 1e9 / 230400 = 1041666 ns.
  return static_cast<int64_t>(halfBits) * EffectiveDivisor(divisor) * 1'000'000'000 /
         (2 * int64_t{kBaseBitsPerSecond});
}

}  // namespace varlisk::uart
