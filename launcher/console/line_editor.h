#pragma once
// The editing model behind ReadLine: the text typed so far, the place of the cursor in it and the
// insert toggle. It knows nothing of the screen; the console shows what it holds after each key.

#include <cstddef>
#include <cstdint>

#include "platform/core/types.h"
#include "platform/host/interfaces/input.h"

namespace varlisk {

class LineEditor {
 public:
  static constexpr size_t kMaxLength = 255;

  enum class Outcome { kEdited, kEnter, kBreak };

  // One key, as the BIOS gives it: ASCII code (0 for keys without a character) and scan code.
  Outcome Apply(uint8_t ascii, uint8_t scanCode);

  const Text& text() const { return text_; }
  size_t cursor() const { return cursor_; }
  bool inserting() const { return inserting_; }

 private:
  void Type(uint8_t character);

  Text text_;
  size_t cursor_ = 0;
  // The PC's line editors start in overtype; Insert toggles.
  bool inserting_ = false;
};

}  // namespace varlisk
