/*
 * Cuts text into views and turns them into numbers without copying. Fields and Lines keep the
 * unread rest and shorten it with each call, so what they hand out is valid only while the
 * caller's text lives. The record parsers build on these pieces, and one that returns false may
 * already have filled part of its output.
 */
#include "platform/host/serial/proc_records.h"

#include <charconv>

namespace varlisk::host {

namespace {

bool Blank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// A whole number in the given base, no sign.
template <typename Number>
bool ParseUnsigned(std::string_view text, int base, Number& value) {
  if (text.empty()) return false;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value, base);
  // The conversion must use up the whole text, so "12x" fails, as does a number too large for the
  // type.
  return error == std::errc{} && stop == end;
}

}  // namespace

bool Fields::Next(std::string_view& field) {
  size_t start = 0;
  while (start < rest_.size() && Blank(rest_[start])) ++start;
  size_t stop = start;
  while (stop < rest_.size() && !Blank(rest_[stop])) ++stop;
  field = rest_.substr(start, stop - start);
  rest_.remove_prefix(stop);
  return !field.empty();
}

bool Lines::Next(std::string_view& line) {
  if (rest_.empty()) return false;
  const size_t end = rest_.find('\n');
  line = rest_.substr(0, end);
  // "a\n\nb" gives "a", an empty line and "b"; "a\n" gives just "a", since nothing is left after
  // its end.
  rest_.remove_prefix(end == std::string_view::npos ? rest_.size() : end + 1);
  return true;
}

bool ParseDecimal(std::string_view text, long long& value) {
  if (text.empty()) return false;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  return error == std::errc{} && stop == end;
}

bool ParseDeviceNumber(std::string_view text, DeviceNumber& number) {
  const size_t colon = text.find(':');
  return colon != std::string_view::npos &&
         ParseUnsigned(text.substr(0, colon), 10, number.major) &&
         ParseUnsigned(text.substr(colon + 1), 10, number.minor);
}

bool ParseProcessStat(std::string_view text, ProcessStat& stat) {
  // For "7 (a) b) S 1" the search from the back leaves " S 1"; one from the front would take "b)"
  // for the state.
  const size_t close = text.rfind(')');
  if (close == std::string_view::npos) return false;
  Fields fields(text.substr(close + 1));
  std::string_view state, parent;
  if (!fields.Next(state) || !fields.Next(parent) || !ParseDecimal(parent, stat.parent)) {
    return false;
  }
  // Next answered true, so the state has at least one character.
  stat.state = state.front();
  // Then the process group, the session and the controlling terminal.
  std::string_view group, session, terminal;
  stat.terminal = 0;
  // A terminal that is absent or unreadable does not fail the record: state and parent are already
  // read, and the terminal stays 0.
  if (fields.Next(group) && fields.Next(session) && fields.Next(terminal) &&
      !ParseDecimal(terminal, stat.terminal)) {
    stat.terminal = 0;
  }
  return true;
}

bool ParseLockRecord(std::string_view line, LockRecord& lock) {
  Fields fields(line);
  std::string_view id, kind, mode, access, pid, where;
  if (!fields.Next(id) || !fields.Next(kind) || kind == "->") return false;
  if (!fields.Next(mode) || !fields.Next(access) || (access != "WRITE" && access != "READ") ||
      !fields.Next(pid) || !ParseDecimal(pid, lock.pid) || !fields.Next(where)) {
    return false;
  }
  // "major:minor:inode": the device in hex, the inode in decimal.
  const size_t first = where.find(':');
  if (first == std::string_view::npos) return false;
  const size_t second = where.find(':', first + 1);
  if (second == std::string_view::npos) return false;
  // "00:19:6" gives major 0, minor 25 (hex 19) and inode 6.
  return ParseUnsigned(where.substr(0, first), 16, lock.fsMajor) &&
         ParseUnsigned(where.substr(first + 1, second - first - 1), 16, lock.fsMinor) &&
         ParseUnsigned(where.substr(second + 1), 10, lock.inode);
}

ConsoleRecord ParseConsoleLine(std::string_view line) {
  ConsoleRecord console;
  // The flags in parentheses may hold blanks, so the number is sought from the end. A last field
  // that is no device number still leaves the line listed, but not numbered.
  const size_t last = line.rfind(' ');
  if (last == std::string_view::npos) return console;
  console.listed = true;
  console.numbered = ParseDeviceNumber(line.substr(last + 1), console.device);
  return console;
}

}  // namespace varlisk::host
