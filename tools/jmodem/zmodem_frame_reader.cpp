/*
 * Takes a ZMODEM byte stream apart one byte at a time, making the choices the receiver would make
 * on the same bytes. Feed hands each byte to Take, whose state_ runs from seeking through '*',
 * ZDLE and the header's form to the header itself and, when the sink's rule asks for it, to
 * subpackets with their CRC. Sound headers reach the sink through Deliver, subpackets through
 * EndSubpacket; both go back to seeking before they call it. Pauses count as well as bytes: where
 * a wait of the receiver's may or may not have run out, lost_ is set.
 */
#include "tools/jmodem/zmodem_frame_reader.h"

#include "tools/jmodem/zmodem_header_check.h"

namespace varlisk::jmodem {

namespace {

constexpr uint8_t kZpad = '*';
constexpr uint8_t kZdle = 0x18;  // also CAN
constexpr uint8_t kCan = 0x18;
constexpr uint8_t kXon = 0x11;
constexpr uint8_t kXoff = 0x13;
constexpr uint8_t kCr = '\r';
constexpr uint8_t kLf = '\n';
constexpr uint8_t kBinary16Form = 'A';
constexpr uint8_t kHexForm = 'B';
constexpr uint8_t kBinary32Form = 'C';
// ZDLE and one of these ends a subpacket.
constexpr uint8_t kZcrce = 'h';
constexpr uint8_t kZcrcg = 'i';
constexpr uint8_t kZcrcq = 'j';
constexpr uint8_t kZcrcw = 'k';
constexpr uint8_t kZrub0 = 'l';  // an escaped 0x7F
constexpr uint8_t kZrub1 = 'm';  // an escaped 0xFF

// The receiver's short wait is a tenth of a second, its long one ten seconds. A pause well past
// the short one surely ended it; one between these could have gone either way (the receiver
// sees the bytes a little after us), as could a long pause mid-frame. Bytes of a slow line come
// well within the short wait: at 300 bps one takes 33 ms.
constexpr int64_t kShortWaitMaybe = 60;
constexpr int64_t kShortWaitSurely = 400;
constexpr int64_t kLongWaitMaybe = 5000;

bool IsFlowControl(uint8_t c) {
  return c == kXon || c == kXoff || c == (kXon | 0x80) || c == (kXoff | 0x80);
}

// A byte as the receiver reads one outside the escaped parts: seven bits, flow control dropped.
// Returns false for a byte it skips.
bool SevenBits(uint8_t c, bool escapeControls, uint8_t& out) {
  out = c & 0x7F;
  if (out == kXon || out == kXoff) return false;
  // With controls escaped, a bare one is noise: 0x00 to 0x1F are dropped, except CR, LF and ZDLE.
  if (escapeControls && !(out & 0x60) && out != kCr && out != kLf && out != kZdle) return false;
  return true;
}

// A hex digit as the receiver decodes it: '0'-'9', and 'W'-'f' as 0-15 (so 'a'-'f' are 10-15).
int HexValue(uint8_t c) {
  int n = c - '0';
  if (n > 9) n -= 'a' - ':';
  // Anything outside 0 to 15 has bits above the low four, negative values too: ':' gives 10 - 39 =
  // -29 and so -1.
  return (n & ~0xF) ? -1 : n;
}

SubpacketEnd EndOf(uint8_t end) {
  switch (end) {
    case kZcrce:
      return SubpacketEnd::kCrcE;
    case kZcrcg:
      return SubpacketEnd::kCrcG;
    case kZcrcq:
      return SubpacketEnd::kCrcQ;
    default:
      return SubpacketEnd::kCrcW;
  }
}

}  // namespace

// Returns how many bytes were taken. A sink may stop the reader from inside a callback; the loop
// then ends after the current byte, and the caller keeps the rest to feed later. The pause came
// before the first byte, so the others count as following at once.
size_t ZmodemFrameReader::Feed(std::string_view bytes, int64_t pauseMillis) {
  stopped_ = false;
  size_t read = 0;
  while (read < bytes.size() && !stopped_) {
    Take(static_cast<uint8_t>(bytes[read++]), pauseMillis);
    pauseMillis = 0;
  }
  return read;
}

// In a 16-bit frame with no ZDLE pending this is 2 + 2 = 4; in a 32-bit one just after ZDLE, 4 + 1
// = 5. Once the CRC has begun it is 0.
size_t ZmodemFrameReader::FewestToEndSubpacket() const {
  if (state_ != State::kSubpacket) return 0;
  const size_t crc = last_.form == HeaderForm::kBinary32 ? 4 : 2;
  // ZDLE and the frame end, unless that ZDLE has come.
  return crc + (inEscape_ ? 1 : 2);
}

void ZmodemFrameReader::Seek() {
  state_ = State::kSeek;
  cans_ = 5;
  inEscape_ = false;
}

void ZmodemFrameReader::Cancel() {
  Seek();
  sink_.OnCancel();
}

// Does what the receiver does when its short wait runs out: a CAN stops waiting for its next byte,
// and a hex header whose line end did not come is delivered as it is.
void ZmodemFrameReader::TimedOut() {
  if (state_ == State::kAfterCan) {
    state_ = State::kSeek;  // CANs counted so far still count
  } else {
    Deliver();
  }
}

void ZmodemFrameReader::Take(uint8_t c, int64_t pauseMillis) {
  if (pauseMillis > 0) {
    const bool shortWait =
        state_ == State::kAfterCan || state_ == State::kHexEnd || state_ == State::kHexEndAfterCr;
    if (shortWait) {
      if (pauseMillis >= kShortWaitSurely) {
        // This may change state_, so the byte is then read below by the new state: after a hex
        // header with data to follow it is the first data byte, not a line end.
        TimedOut();
      } else if (pauseMillis >= kShortWaitMaybe) {
        lost_ = true;
      }
    } else if ((state_ != State::kSeek || cans_ < 5) && pauseMillis >= kLongWaitMaybe) {
      lost_ = true;
    }
  }
  uint8_t value = 0;
  switch (state_) {
    case State::kSeek:
      if (c == kCan) {
        // CANs in a row alternate between this state and kAfterCan while the count falls from 5;
        // the fifth brings it to 0 and cancels.
        if (--cans_ <= 0) return Cancel();
        state_ = State::kAfterCan;
      } else if (c == kZpad || c == (kZpad | 0x80)) {
        cans_ = 5;
        state_ = State::kPad;
      } else {
        cans_ = 5;
      }
      return;
    case State::kAfterCan:
      if (c == kZcrcw) {
        Seek();
        sink_.OnBadHeader(false);
      } else if (c == kCan) {
        if (--cans_ <= 0) return Cancel();
        state_ = State::kSeek;
      } else {
        // Any other byte after a CAN is used up here, even a '*', which then starts no header.
        Seek();
      }
      return;
    case State::kPad:
      if (!SevenBits(c, escapeControls_, value)) return;
      if (value == kZdle) {
        state_ = State::kForm;
      } else if (value != kZpad) {
        Seek();
      }
      return;
    case State::kForm:
      if (!SevenBits(c, escapeControls_, value)) return;
      headerLength_ = 0;
      inEscape_ = false;
      highDigit_ = true;
      if (value == kBinary16Form || value == kBinary32Form) {
        form_ = value == kBinary16Form ? HeaderForm::kBinary16 : HeaderForm::kBinary32;
        state_ = State::kBinary;
      } else if (value == kHexForm) {
        form_ = HeaderForm::kHex;
        state_ = State::kHex;
      } else if (value == kCan) {
        // The ZDLE before this one was not counted, so this CAN takes the count from 5 to 4.
        if (--cans_ <= 0) return Cancel();
        state_ = State::kAfterCan;
      } else {
        Seek();
      }
      return;
    case State::kBinary:
      switch (ReadEscaped(c, value)) {
        case Escaped::kNone:
          return;
        case Escaped::kByte:
          return HeaderByte(value);
        case Escaped::kFrameEnd:
          Seek();
          // A frame end inside a header is reported as strange, unlike a bad digit, CRC or escape,
          // so that a sink can treat it differently.
          return sink_.OnBadHeader(true);
        case Escaped::kCancel:
          return Cancel();
        case Escaped::kError:
          Seek();
          return sink_.OnBadHeader(false);
      }
      return;
    case State::kHex: {
      if (!SevenBits(c, escapeControls_, value)) return;
      const int digit = HexValue(value);
      if (digit < 0) {
        Seek();
        return sink_.OnBadHeader(false);
      }
      if (highDigit_) {
        digit_ = static_cast<uint8_t>(digit << 4);
        highDigit_ = false;
        return;
      }
      highDigit_ = true;
      return HeaderByte(static_cast<uint8_t>(digit_ | digit));
    }
    case State::kHexEnd:
      if (c == kCr || c == (kCr | 0x80)) {
        state_ = State::kHexEndAfterCr;
        return;
      }
      // The byte after the digits is used up whatever it is, and after a CR one more. Only then
      // does the sink hear of the header, so that its data starts at the right byte.
      return Deliver();
    case State::kHexEndAfterCr:
      return Deliver();
    case State::kSubpacket:
      switch (ReadEscaped(c, value)) {
        case Escaped::kNone:
          return;
        case Escaped::kByte:
          return SubpacketByte(value);
        case Escaped::kFrameEnd:
          return FrameEnd(value);
        case Escaped::kCancel:
          // CANs inside a subpacket reach the sink as the way it ended, not through OnCancel.
          return EndSubpacket(SubpacketEnd::kCancel);
        case Escaped::kError:
          return EndSubpacket(SubpacketEnd::kBroken);
      }
      return;
    case State::kSubpacketCrc:
      switch (ReadEscaped(c, value)) {
        case Escaped::kNone:
          return;
        case Escaped::kByte:
          return SubpacketCrcByte(value);
        case Escaped::kFrameEnd:
          // The receiver starts the CRC afresh after another frame end, its CRC run on.
          return FrameEnd(value);
        case Escaped::kCancel:
          return EndSubpacket(SubpacketEnd::kCancel);
        case Escaped::kError:
          return EndSubpacket(SubpacketEnd::kBroken);
      }
      return;
  }
}

// Undoes the escaping for one byte. kNone means there is nothing to pass on yet; inEscape_ carries
// a ZDLE over to the next call, so an escape may be split between two feeds.
ZmodemFrameReader::Escaped ZmodemFrameReader::ReadEscaped(uint8_t c, uint8_t& value) {
  if (!inEscape_) {
    // True for 0x00 to 0x1F and 0x80 to 0x9F, which hold ZDLE, flow control and the other
    // controls.
    if ((c & 0x60) == 0) {
      if (c == kZdle) {
        inEscape_ = true;
        cansAfterEscape_ = 0;
        return Escaped::kNone;
      }
      if (IsFlowControl(c) || escapeControls_) return Escaped::kNone;
    }
    value = c;
    return Escaped::kByte;
  }
  // After ZDLE up to three CANs are swallowed; a fourth is a cancel.
  if (c == kCan && cansAfterEscape_ < 3) {
    ++cansAfterEscape_;
    return Escaped::kNone;
  }
  if (c == kCan) {
    inEscape_ = false;
    return Escaped::kCancel;
  }
  if (IsFlowControl(c) || (escapeControls_ && !(c & 0x60))) {
    cansAfterEscape_ = 0;
    return Escaped::kNone;
  }
  inEscape_ = false;
  if (c >= kZcrce && c <= kZcrcw) {
    value = c;
    return Escaped::kFrameEnd;
  }
  if (c == kZrub0 || c == kZrub1) {
    value = c == kZrub0 ? 0x7F : 0xFF;
    return Escaped::kByte;
  }
  // An escaped control has bit 6 flipped: 0x18 travels as ZDLE 0x58, and 0x58 ^ 0x40 is 0x18
  // again.
  if ((c & 0x60) == 0x40) {
    value = c ^ 0x40;
    return Escaped::kByte;
  }
  return Escaped::kError;
}

void ZmodemFrameReader::HeaderByte(uint8_t value) {
  header_[headerLength_++] = value;
  // One type byte and four of data, then four bytes of CRC or two: 9 or 7.
  const size_t whole = form_ == HeaderForm::kBinary32 ? 9 : 7;
  if (headerLength_ == whole) HeaderDone();
}

void ZmodemFrameReader::HeaderDone() {
  bool sound = false;
  if (form_ == HeaderForm::kBinary32) {
    uint32_t crc = 0xFFFFFFFFu;
    // The CRC runs over its own bytes as well, so a sound header leaves a fixed remainder:
    // kCrc32Residue here, 0 for the 16-bit one.
    for (size_t i = 0; i < 9; ++i) crc = Crc32Step(crc, header_[i]);
    sound = crc == kCrc32Residue;
  } else {
    uint16_t crc = 0;
    for (size_t i = 0; i < 7; ++i) crc = Crc16Step(crc, header_[i]);
    sound = crc == 0;
  }
  if (!sound) {
    Seek();
    return sink_.OnBadHeader(false);
  }
  last_.type = header_[0];
  for (size_t i = 0; i < 4; ++i) last_.data[i] = header_[1 + i];
  last_.form = form_;
  if (form_ == HeaderForm::kHex) {
    state_ = State::kHexEnd;
    return;
  }
  Deliver();
}

// Asks the sink what follows the header; a longest of 0 means no data, and the reader goes on
// seeking. Both CRCs are started, and last_.form decides later which one counts.
void ZmodemFrameReader::Deliver() {
  Seek();
  rule_ = sink_.OnHeader(last_);
  if (rule_.longest == 0) return;
  state_ = State::kSubpacket;
  kept_.clear();
  subpacketLength_ = 0;
  crc16_ = 0;
  crc32_ = 0xFFFFFFFFu;
}

void ZmodemFrameReader::SubpacketByte(uint8_t value) {
  crc16_ = Crc16Step(crc16_, value);
  crc32_ = Crc32Step(crc32_, value);
  if (rule_.keep) kept_.push_back(static_cast<char>(value));
  // The receiver stores one byte past its buffer's length before it gives up.
  if (++subpacketLength_ > rule_.longest) EndSubpacket(SubpacketEnd::kBroken);
}

// The frame end byte is covered by the CRC too. crcBytes_ starts at 0 again even when this frame
// end came in the middle of a CRC.
void ZmodemFrameReader::FrameEnd(uint8_t end) {
  crc16_ = Crc16Step(crc16_, end);
  crc32_ = Crc32Step(crc32_, end);
  end_ = end;
  crcBytes_ = 0;
  state_ = State::kSubpacketCrc;
}

void ZmodemFrameReader::SubpacketCrcByte(uint8_t value) {
  crc16_ = Crc16Step(crc16_, value);
  crc32_ = Crc32Step(crc32_, value);
  const bool wide = last_.form == HeaderForm::kBinary32;
  if (++crcBytes_ < (wide ? 4u : 2u)) return;
  const bool sound = wide ? crc32_ == kCrc32Residue : crc16_ == 0;
  EndSubpacket(sound ? EndOf(end_) : SubpacketEnd::kBroken);
}

// Seek comes first so that the state is settled when the sink is called; only after ZCRCG or
// ZCRCQ, in a frame whose rule allows more, is it turned back to a new subpacket. The sink sees
// kept_ itself, which is cleared for the next one, so it must copy what it wants to keep.
void ZmodemFrameReader::EndSubpacket(SubpacketEnd end) {
  Seek();
  sink_.OnSubpacket(end, kept_, subpacketLength_);
  const bool another = end == SubpacketEnd::kCrcG || end == SubpacketEnd::kCrcQ;
  if (another && rule_.more) {
    state_ = State::kSubpacket;
    kept_.clear();
    subpacketLength_ = 0;
    crc16_ = 0;
    crc32_ = 0xFFFFFFFFu;
  }
}

}  // namespace varlisk::jmodem
