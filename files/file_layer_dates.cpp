// The date and time that DOS keeps for an open file, as fixed-width texts.

#include <optional>

#include "files/file_critical_guard.h"
#include "files/file_layer.h"

namespace varlisk {

namespace {

// Turns the packed date and time words that DOS keeps for an open file into text and back. Reading
// fetches the stamp through StampOf and builds the digits in the shared result text; setting goes
// through ChangeStamp, which fetches both words, replaces one and writes the pair back.
constexpr size_t kDateTextLength = 10;  // MM-DD-YYYY
constexpr size_t kTimeTextLength = 8;   // HH:MM:SS

// Keeps the last two decimal digits and pads with a zero: 7 gives "07".
void PutTwoDigits(uint8_t* at, int value) {
  at[0] = static_cast<uint8_t>('0' + value / 10 % 10);
  at[1] = static_cast<uint8_t>('0' + value % 10);
}

// Two characters as a number; each digit counts as its code - 0x30, unchecked.
int TwoDigits(const Text& text, size_t at) {
  return 10 * (static_cast<uint8_t>(text[at]) - 0x30) + (static_cast<uint8_t>(text[at + 1]) - 0x30);
}

}  // namespace

DosResult<DosFileStamp> FileLayer::GetStamp(FileSlot& slot) {
  DosResult<DosFileStamp> stamp = dos_.GetDateTime(slot.handle);
  // Checked can report an error for a call that DOS itself answered well, so its verdict replaces
  // the error before ok() is asked.
  stamp.error = Checked(stamp.error);
  if (!stamp.ok()) Record(slot, stamp.error);
  return stamp;
}

void FileLayer::SetStamp(FileSlot& slot, const DosFileStamp& stamp) {
  Record(slot, Checked(dos_.SetDateTime(slot.handle, stamp).error));
}

std::optional<DosFileStamp> FileLayer::StampOf(FileNumber fileNumber) {
  FileCriticalGuard guard(machine_.memory, state_, guardHandler_);
  // Cleared before the lookup, so a failure leaves no earlier text in the shared result.
  state_.result.clear();
  FileSlot* slot = Lookup(fileNumber);
  if (slot == nullptr) return std::nullopt;
  const DosResult<DosFileStamp> stamp = GetStamp(*slot);
  if (!stamp.ok()) return std::nullopt;
  return stamp.value;
}

Text FileLayer::FileDateText(FileNumber fileNumber) {
  const std::optional<DosFileStamp> stamp = StampOf(fileNumber);
  if (!stamp) return {};
  // Bits 9 to 15 count years from 1980, bits 5 to 8 hold the month and bits 0 to 4 the day: 0x5A6F
  // gives 03-15-2025.
  const int year = (stamp->date >> 9) + 1980;
  state_.result.resize(kDateTextLength);
  auto* text = reinterpret_cast<uint8_t*>(state_.result.data());
  PutTwoDigits(text, (stamp->date >> 5) & 0x0F);
  text[2] = '-';
  PutTwoDigits(text + 3, stamp->date & 0x1F);
  text[5] = '-';
  PutTwoDigits(text + 6, year / 100);
  PutTwoDigits(text + 8, year % 100);
  return resultText();
}

Text FileLayer::FileTimeText(FileNumber fileNumber) {
  const std::optional<DosFileStamp> stamp = StampOf(fileNumber);
  if (!stamp) return {};
  state_.result.resize(kTimeTextLength);
  auto* text = reinterpret_cast<uint8_t*>(state_.result.data());
  PutTwoDigits(text, stamp->time >> 11);
  text[2] = ':';
  PutTwoDigits(text + 3, (stamp->time >> 5) & 0x3F);
  text[5] = ':';
  // DOS counts seconds in steps of two, so the text always shows an even number.
  PutTwoDigits(text + 6, (stamp->time & 0x1F) * 2);
  return resultText();
}

void FileLayer::ChangeStamp(FileNumber fileNumber, const Text& text, size_t textLength,
                            StampChange change) {
  FileCriticalGuard guard(machine_.memory, state_, guardHandler_);
  FileSlot* slot = Lookup(fileNumber);
  if (slot == nullptr) return;
  // The digits stand at fixed places; a shorter text has none to give.
  if (text.size() < textLength) return Record(*slot, file_status::kWrongMode);
  // DOS sets date and time together, so the current pair is read first and the half not being
  // changed survives.
  DosResult<DosFileStamp> stamp = GetStamp(*slot);
  if (!stamp.ok()) return;
  change(text, stamp.value);
  SetStamp(*slot, stamp.value);
}

void FileLayer::FileSetDate(FileNumber fileNumber, const Text& date) {
  ChangeStamp(fileNumber, date, kDateTextLength, [](const Text& text, DosFileStamp& stamp) {
    // The masks keep each number inside its own bit field; the separators are skipped unchecked.
    const int month = TwoDigits(text, 0) & 0x0F;
    const int day = TwoDigits(text, 3) & 0x1F;
    const int year = 100 * TwoDigits(text, 6) + TwoDigits(text, 8);
    // The year wraps at 128: 1979 is stored as 127, which reads back as 2107.
    stamp.date = static_cast<uint16_t>((((year - 1980) & 0x7F) << 9) | (month << 5) | day);
  });
}

void FileLayer::FileSetTime(FileNumber fileNumber, const Text& time) {
  ChangeStamp(fileNumber, time, kTimeTextLength, [](const Text& text, DosFileStamp& stamp) {
    const int hour = TwoDigits(text, 0) & 0x1F;
    const int minute = TwoDigits(text, 3) & 0x3F;
    // Halving drops an odd second: 59 is stored as 29 and reads back as 58.
    const int seconds = (TwoDigits(text, 6) / 2) & 0x1F;
    stamp.time = static_cast<uint16_t>((hour << 11) | (minute << 5) | seconds);
  });
}

}  // namespace varlisk
