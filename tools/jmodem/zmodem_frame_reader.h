#pragma once
// The one reader of ZMODEM frames in the bytes one side sends, as lrzsz's receiver reads them:
// headers in every form (hex, binary with CRC-16, binary with CRC-32), ZDLE escapes, XON/XOFF
// and parity bits handled in one place, and data subpackets read by their own framing. Which
// frames a subpacket follows depends on the state of whoever reads them, so the caller says, for
// each header, whether subpackets follow and how long one may be; bytes inside a subpacket are
// never looked at for headers. Linear in the bytes; it holds at most one subpacket.
//
// lrzsz's receiver gives up on some reads after a tenth of a second (the byte after a CAN, the
// CR LF after a hex header) or after ten seconds (anything else): where a pause in the bytes
// could have made it read them differently from us, the reader says it has lost track.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace varlisk::jmodem {

// Frame types, as ZMODEM numbers them.
enum ZmodemFrameType : uint8_t {
  kZrqinit = 0,
  kZrinit = 1,
  kZsinit = 2,
  kZack = 3,
  kZfile = 4,
  kZskip = 5,
  kZnak = 6,
  kZabort = 7,
  kZfin = 8,
  kZrpos = 9,
  kZdata = 10,
  kZeof = 11,
  kZferr = 12,
  kZcrc = 13,
  kZchallenge = 14,
  kZcompl = 15,
  kZcan = 16,
  kZfreecnt = 17,
  kZcommand = 18,
  kZstderr = 19,
};

enum class HeaderForm { kHex, kBinary16, kBinary32 };

struct ZmodemHeader {
  uint8_t type = 0;
  uint8_t data[4] = {};  // ZP0..ZP3; the flags ZF3..ZF0 are the same bytes
  HeaderForm form = HeaderForm::kHex;
  // The file position a ZRPOS, ZDATA or ZEOF carries.
  uint32_t position() const {
    return data[0] | data[1] << 8 | data[2] << 16 | static_cast<uint32_t>(data[3]) << 24;
  }
  uint8_t zf0() const { return data[3]; }
};

// How a subpacket ended.
enum class SubpacketEnd {
  kCrcE,    // ZCRCE: the frame ends here
  kCrcG,    // ZCRCG: another subpacket follows, no answer wanted
  kCrcQ,    // ZCRCQ: another follows, an answer wanted
  kCrcW,    // ZCRCW: the frame ends, an answer wanted
  kBroken,  // a bad CRC, a bad escape, or longer than allowed: headers are looked for again
  kCancel,  // the far end cancelled (CAN five times)
};

// What the caller wants after a header: no subpacket (0), or subpackets of at most this many
// bytes. keep: the bytes of the subpackets are handed over (else only their length).
struct SubpacketRule {
  size_t longest = 0;
  bool keep = false;
  bool more = false;  // after ZCRCG or ZCRCQ another subpacket is read (a file's data)
};

class ZmodemFrameSink {
 public:
  virtual ~ZmodemFrameSink() = default;
  virtual SubpacketRule OnHeader(const ZmodemHeader& header) = 0;
  // bytes: the subpacket's bytes when kept; length: how many it held.
  virtual void OnSubpacket(SubpacketEnd end, std::string_view bytes, size_t length) = 0;
  // A header that could not be read: a bad CRC or digit (an error the receiver gets over), or a
  // frame end inside a binary header (strange: a receiver inside a file gives up on it).
  virtual void OnBadHeader(bool strange) { (void)strange; }
  // Five CANs outside a subpacket: the session is cancelled.
  virtual void OnCancel() {}
};

class ZmodemFrameReader {
 public:
  explicit ZmodemFrameReader(ZmodemFrameSink& sink) : sink_(sink) {}
  // pauseMillis: how long the line was quiet before these bytes. Returns how many were read:
  // all of them, unless the sink asked to stop.
  size_t Feed(std::string_view bytes, int64_t pauseMillis = 0);
  // Called by the sink: the reader stops after the byte it is reading, until fed again (the
  // bytes after an offer wait for the receiver's answer to it).
  void Stop() { stopped_ = true; }
  // The sender asked for control characters to be escaped (ZSINIT's TESCCTL): unescaped ones are
  // line noise from then on.
  void EscapeControls() { escapeControls_ = true; }
  // A pause fell where the receiver may have read the bytes otherwise.
  bool lostTrack() const { return lost_; }
  // Inside a subpacket, before its end: the bytes it has held so far, and the fewest the sender
  // can still send to end it (the frame end and the CRC). Both 0 elsewhere.
  size_t subpacketSoFar() const { return state_ == State::kSubpacket ? subpacketLength_ : 0; }
  size_t FewestToEndSubpacket() const;

 private:
  enum class State {
    kSeek,      // before a header: looking for ZPAD
    kAfterCan,  // a CAN was read: the next byte, read with a short wait
    kPad,       // after ZPAD: more ZPAD, or ZDLE
    kForm,      // after ZPAD ZDLE: the header's form
    kBinary,    // a binary header's escaped bytes
    kHex,       // a hex header's digits
    kHexEnd,    // after a hex header: a CR (and what follows it) is thrown away
    kHexEndAfterCr,
    kSubpacket,    // a data subpacket's escaped bytes
    kSubpacketCrc  // its CRC, after the frame end
  };
  // What one escaped read gives: a byte, a frame end, a cancel, an error, or nothing yet.
  enum class Escaped { kNone, kByte, kFrameEnd, kCancel, kError };

  void Take(uint8_t c, int64_t pauseMillis);
  Escaped ReadEscaped(uint8_t c, uint8_t& value);
  void HeaderByte(uint8_t value);
  void HeaderDone();
  void SubpacketByte(uint8_t value);
  void FrameEnd(uint8_t end);
  void SubpacketCrcByte(uint8_t value);
  void EndSubpacket(SubpacketEnd end);
  void Seek();
  void Cancel();
  void Deliver();
  void TimedOut();

  ZmodemFrameSink& sink_;
  State state_ = State::kSeek;
  bool escapeControls_ = false;
  bool lost_ = false;
  bool stopped_ = false;
  int cans_ = 5;             // CANs still needed for a cancel
  bool inEscape_ = false;    // after ZDLE in an escaped read
  int cansAfterEscape_ = 0;  // CANs swallowed after that ZDLE
  bool highDigit_ = true;    // hex: the next digit is a byte's first
  uint8_t digit_ = 0;
  uint8_t header_[9] = {};
  size_t headerLength_ = 0;
  HeaderForm form_ = HeaderForm::kHex;
  ZmodemHeader last_;
  SubpacketRule rule_;
  std::string kept_;
  size_t subpacketLength_ = 0;
  uint8_t end_ = 0;
  size_t crcBytes_ = 0;
  uint16_t crc16_ = 0;
  uint32_t crc32_ = 0;
};

}  // namespace varlisk::jmodem
