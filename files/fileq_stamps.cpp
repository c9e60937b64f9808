// FILEQ's date and time stamps from partial texts, and the two text routines behind them.

#include <cmath>
#include <cstdint>
#include <limits>

#include "files/fileq.h"

namespace varlisk {

namespace {

constexpr size_t kDateTextLength = 10;
constexpr size_t kTimeTextLength = 8;

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

int16_t Saturated(double value) {
  if (value > std::numeric_limits<int16_t>::max()) return std::numeric_limits<int16_t>::max();
  if (value < std::numeric_limits<int16_t>::min()) return std::numeric_limits<int16_t>::min();
  return static_cast<int16_t>(value);
}

// The value of a run of digits; one too large for 16 bits stands as the largest there is.
int16_t DigitsValue(const Text& digits) {
  double value = 0;
  for (char c : digits) value = value * 10 + (c - '0');
  return Saturated(value);
}

// The number at the start of a text, as a BASIC program reads one: leading blanks skipped, a
// sign, digits and a fraction, rounded to the nearest integer (halves to even); 0 when no
// number is there.
int16_t LeadingNumber(const Text& text) {
  size_t at = 0;
  while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
  bool negative = false;
  if (at < text.size() && (text[at] == '-' || text[at] == '+')) negative = text[at++] == '-';
  double value = 0;
  while (at < text.size() && IsDigit(text[at])) value = value * 10 + (text[at++] - '0');
  if (at < text.size() && text[at] == '.') {
    double scale = 0.1;
    for (++at; at < text.size() && IsDigit(text[at]); ++at, scale /= 10) {
      value += (text[at] - '0') * scale;
    }
  }
  return Saturated(std::nearbyint(negative ? -value : value));
}

}  // namespace

const Text& Fileq::ZeroPad(int16_t& number, int16_t& width) {
  zeroPadded_.clear();
  if (width < 0) return zeroPadded_;
  const Text digits = std::to_string(std::abs(int32_t{number}));
  const auto wanted = static_cast<size_t>(width);
  if (digits.size() > wanted) {
    zeroPadded_ = digits.substr(0, wanted);
  } else {
    zeroPadded_.assign(wanted - digits.size(), '0');
    zeroPadded_ += digits;
  }
  return zeroPadded_;
}

void Fileq::TakeDigits(Text& source, Text& digits) {
  digits.clear();
  size_t taken = 0;
  while (taken < source.size() && IsDigit(source[taken])) ++taken;
  digits = source.substr(0, taken);
  // The separator after the digits goes too.
  source.erase(0, std::min(source.size(), taken + 1));
}

void Fileq::StampFileDate(FileNumber& fileNumber, Text& date) {
  if (date.size() == kDateTextLength) {
    layer_.FileSetDate(fileNumber, date);
    return;
  }
  const DosDate today = dos_.GetDate();
  Text digits;
  TakeDigits(date, digits);
  int16_t month = digits.empty() ? int16_t{today.month} : DigitsValue(digits);
  TakeDigits(date, digits);
  int16_t day = digits.empty() ? int16_t{today.day} : DigitsValue(digits);
  int16_t year = static_cast<int16_t>(today.year);
  if (!date.empty()) {
    year = LeadingNumber(date);
    if (year < 1900) year = static_cast<int16_t>(year + 1900);
  }
  int16_t two = 2, four = 4;
  Text stamp = ZeroPad(month, two);
  stamp += '-';
  stamp += ZeroPad(day, two);
  stamp += '-';
  stamp += ZeroPad(year, four);
  layer_.FileSetDate(fileNumber, stamp);
}

void Fileq::StampFileTime(FileNumber& fileNumber, Text& time) {
  if (time.size() == kTimeTextLength) {
    layer_.FileSetTime(fileNumber, time);
    return;
  }
  const DosTime now = dos_.GetTime();
  Text digits;
  TakeDigits(time, digits);
  int16_t hour = digits.empty() ? int16_t{now.hour} : DigitsValue(digits);
  TakeDigits(time, digits);
  int16_t minute = digits.empty() ? int16_t{now.minute} : DigitsValue(digits);
  int16_t second = time.empty() ? int16_t{now.second} : LeadingNumber(time);
  int16_t two = 2;
  Text stamp = ZeroPad(hour, two);
  stamp += ':';
  stamp += ZeroPad(minute, two);
  stamp += ':';
  stamp += ZeroPad(second, two);
  layer_.FileSetTime(fileNumber, stamp);
}

}  // namespace varlisk
