/*
 * Applies one key at a time to the line held in memory and tells the caller whether to go on,
 * finish or break off. Enter and Control-C leave text and cursor untouched, so the caller can
 * still show the line as typed. The cursor stays between 0 and the text's length.
 */
#include "launcher/console/line_editor.h"

namespace varlisk {
namespace {

constexpr uint8_t kControlC = 0x03;
constexpr uint8_t kBackspace = 0x08;
constexpr uint8_t kEnter = 0x0D;
constexpr uint8_t kFirstPrintable = 0x20;
// The keyboard BIOS marks the grey cursor keys with E0h instead of 0.
constexpr uint8_t kGreyKeyPrefix = 0xE0;

}  // namespace

LineEditor::Outcome LineEditor::Apply(uint8_t ascii, uint8_t scanCode) {
  // E0h with scan code 0 is an ordinary character and goes on to be typed.
  if (ascii == 0 || (ascii == kGreyKeyPrefix && scanCode != 0)) {
    switch (scanCode) {
      case host::scan::kLeft:
        if (cursor_ > 0) --cursor_;
        break;
      case host::scan::kRight:
        if (cursor_ < text_.size()) ++cursor_;
        break;
      case host::scan::kHome:
        cursor_ = 0;
        break;
      case host::scan::kEnd:
        cursor_ = text_.size();
        break;
      case host::scan::kDelete:
        if (cursor_ < text_.size()) text_.erase(cursor_, 1);
        break;
      case host::scan::kInsert:
        inserting_ = !inserting_;
        break;
      default:
        break;  // other keys without a character do nothing here
    }
    return Outcome::kEdited;
  }
  switch (ascii) {
    case kEnter:
      return Outcome::kEnter;
    case kControlC:
      return Outcome::kBreak;
    case kBackspace:
      if (cursor_ > 0) {
        --cursor_;
        text_.erase(cursor_, 1);
      }
      return Outcome::kEdited;
    default:
      if (ascii >= kFirstPrintable) Type(ascii);
      return Outcome::kEdited;
  }
}

void LineEditor::Type(uint8_t character) {
  // Overtype replaces only inside the text; at its end the character is appended. With "AB" and
  // the cursor at 1, X gives "AX", or "AXB" when inserting. A full line still accepts replacements
  // but drops additions.
  if (!inserting_ && cursor_ < text_.size()) {
    text_[cursor_++] = static_cast<char>(character);
  } else if (text_.size() < kMaxLength) {
    text_.insert(cursor_++, 1, static_cast<char>(character));
  }
}

}  // namespace varlisk
