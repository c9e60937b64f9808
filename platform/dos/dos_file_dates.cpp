/*
 * Converts between host seconds and DOS's packed words by way of a local calendar time. The way to
 * DOS clamps the year and drops odd seconds; the way back only unpacks the fields.
 */
#include "platform/dos/dos_file_dates.h"

namespace varlisk {

DosFileStamp DosStampFromCalendar(const host::CalendarTime& time) {
  if (time.year < 1980) return DosFileStamp{PackDosDate(1980, 1, 1), PackDosTime(0, 0, 0)};
  // Seven bits of year end at 1980 + 127 = 2107; unclamped, PackDosDate's mask would turn 2108
  // into 1980.
  if (time.year > 2107) return DosFileStamp{PackDosDate(2107, 12, 31), PackDosTime(23, 59, 58)};
  return DosFileStamp{PackDosDate(time.year, time.month, time.day),
                      PackDosTime(time.hour, time.minute, time.second)};
}

DosFileStamp DosStampFromHost(int64_t seconds) {
  return DosStampFromCalendar(host::LocalCalendarTime(seconds));
}

int64_t HostSecondsFromDosStamp(const DosFileStamp& stamp) {
  host::CalendarTime time;
  time.year = 1980 + (stamp.date >> 9);
  time.month = (stamp.date >> 5) & 0x0F;
  time.day = stamp.date & 0x1F;
  time.hour = stamp.time >> 11;
  time.minute = (stamp.time >> 5) & 0x3F;
  time.second = (stamp.time & 0x1F) * 2;
  return host::SecondsFromLocalCalendar(time);
}

}  // namespace varlisk
