#pragma once
// The host's records of processes, locks and consoles, read from the text /proc and /sys give
// them: small parsers of their own, so that reading them links no stream library into the
// programs that start for every use.

#include <cstdint>
#include <string_view>

namespace varlisk::host {

// Splits text at blanks, tabs and line ends; empty fields are skipped.
class Fields {
 public:
  explicit Fields(std::string_view text) : rest_(text) {}
  // The next field, or false when none is left.
  bool Next(std::string_view& field);

 private:
  std::string_view rest_;
};

// Splits text into lines at '\n'; a last line without its end counts too.
class Lines {
 public:
  explicit Lines(std::string_view text) : rest_(text) {}
  // The next line, without its end, or false when none is left.
  bool Next(std::string_view& line);

 private:
  std::string_view rest_;
};

// A whole decimal number ("-1", "1234"); false for an empty text or any other character.
bool ParseDecimal(std::string_view text, long long& value);

struct DeviceNumber {
  unsigned major = 0;
  unsigned minor = 0;
};

// "4:64" in decimal, whole (as /proc/consoles and /sys/class/tty/<name>/dev give it).
bool ParseDeviceNumber(std::string_view text, DeviceNumber& number);

// /proc/<pid>/stat: the fields after the command name. The name stands in parentheses and may
// itself hold blanks, parentheses and line ends, so the fields start after the last ')'.
struct ProcessStat {
  char state = 0;  // 'R', 'S', 'Z' ...
  long long parent = 0;
  long long terminal = 0;  // the controlling terminal in the kernel's encoding; 0: none or unread
};
// False when the text is not such a record (a process that has gone reads as empty).
bool ParseProcessStat(std::string_view text, ProcessStat& stat);

// One lock as /proc/locks (and a descriptor's fdinfo, behind "lock:") lists it:
// "1: FLOCK  ADVISORY  WRITE 1234 00:19:6 0 EOF".
struct LockRecord {
  long long pid = 0;     // the taker's; 0 or less for one taken in another pid namespace, or an
                         // open-file lock
  unsigned fsMajor = 0;  // the file's device and inode ("00:19:6", the numbers in hex)
  unsigned fsMinor = 0;
  uint64_t inode = 0;
};
// True for a lock held, exclusive (WRITE) or shared (READ), of any kind (flock, POSIX or
// open-file lock). A waiter ("1: -> FLOCK ...") holds nothing yet: false, as for any other line.
bool ParseLockRecord(std::string_view line, LockRecord& lock);

// A line of /proc/consoles: "ttyS0 -W- (EC p a) 4:64". listed: the line names a console (it
// has a field after a blank); numbered: its device number, last on the line, could be read.
struct ConsoleRecord {
  bool listed = false;
  bool numbered = false;
  DeviceNumber device;
};
ConsoleRecord ParseConsoleLine(std::string_view line);

}  // namespace varlisk::host
