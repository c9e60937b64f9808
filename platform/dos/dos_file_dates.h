#pragma once
// The date and time words that DOS keeps for a file (function 57h), and their meaning on the
// host's local calendar.
//   date word: bits 15-9 year - 1980, bits 8-5 month, bits 4-0 day
//   time word: bits 15-11 hour, bits 10-5 minute, bits 4-0 second / 2

#include <cstdint>

#include "platform/host/files/host_files.h"

namespace varlisk {

struct DosFileStamp {
  uint16_t date = 0;
  uint16_t time = 0;
  bool operator==(const DosFileStamp&) const = default;
};

constexpr uint16_t PackDosDate(int year, int month, int day) {
  return static_cast<uint16_t>((((year - 1980) & 0x7F) << 9) | ((month & 0x0F) << 5) |
                               (day & 0x1F));
}
constexpr uint16_t PackDosTime(int hour, int minute, int second) {
  return static_cast<uint16_t>(((hour & 0x1F) << 11) | ((minute & 0x3F) << 5) |
                               ((second / 2) & 0x1F));
}

// The host moment (seconds since the epoch) shown as DOS words in local time; moments before
// 1980 or after 2107 are shown as the nearest end of DOS's range.
DosFileStamp DosStampFromHost(int64_t seconds);
// The host moment the words name in local time. Fields out of range (month 13, hour 25) roll
// over into the next unit, the way the C library normalises them.
int64_t HostSecondsFromDosStamp(const DosFileStamp& stamp);

DosFileStamp DosStampFromCalendar(const host::CalendarTime& time);

}  // namespace varlisk
