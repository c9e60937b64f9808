/*
 * Plays the sending side of a ZMODEM transfer: builds headers and data subpackets as raw bytes,
 * and runs the exchange over a descriptor. SendFile waits for the receiver's invitation, offers
 * the file, waits for a position and sends data and end of file; Finish then closes the session.
 * The builders keep no state, so tests can also send their bytes out of turn. Timeouts and write
 * errors end a wait or a send early, without an exception.
 */
#include "tests/support/serial/zmodem_far_end.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include "tools/jmodem/zmodem_header_check.h"

namespace varlisk::testing {

namespace {

using jmodem::HeaderForm;
using jmodem::ZmodemHeader;

constexpr char kZdle = 0x18;

// Covers ZDLE itself, and DLE, XON and XOFF with and without the high bit, which flow control or a
// modem on the way might act on.
bool NeedsEscape(uint8_t c) {
  switch (c) {
    case 0x18:
    case 0x11:
    case 0x13:
    case 0x10:
    case 0x91:
    case 0x93:
    case 0x90:
      return true;
    default:
      return false;
  }
}

void PutEscaped(std::string& out, uint8_t c) {
  if (NeedsEscape(c)) {
    out += kZdle;
    // Flipping bit 6 makes the byte printable or at least no control code: 0x11 goes out as 0x18
    // 0x51.
    out += static_cast<char>(c ^ 0x40);
  } else {
    out += static_cast<char>(c);
  }
}

void PutHex(std::string& out, uint8_t c, bool highBit) {
  static constexpr char kDigits[] = "0123456789abcdef";
  for (char digit : {kDigits[c >> 4], kDigits[c & 0xF]}) {
    out += static_cast<char>(highBit ? (digit | 0x80) : digit);
  }
}

// Collects rz's headers.
class HeaderLog : public jmodem::ZmodemFrameSink {
 public:
  jmodem::SubpacketRule OnHeader(const ZmodemHeader& header) override {
    headers.push_back(header);
    return {};
  }
  void OnSubpacket(jmodem::SubpacketEnd, std::string_view, size_t) override {}
  std::vector<ZmodemHeader> headers;
};

}  // namespace

std::string ZmodemHeaderBytes(uint8_t type, uint32_t data, const HeaderStyle& style) {
  const uint8_t bytes[5] = {type, static_cast<uint8_t>(data), static_cast<uint8_t>(data >> 8),
                            static_cast<uint8_t>(data >> 16), static_cast<uint8_t>(data >> 24)};
  // Despite the name, parity set means the high bits stay clear; otherwise '*' goes out as 0xAA.
  const char high = style.parity ? 0 : static_cast<char>(0x80);
  std::string out;
  out += static_cast<char>('*' | high);
  // Hex headers open with two pad characters, binary ones with one.
  if (style.form == HeaderForm::kHex) out += static_cast<char>('*' | high);
  if (style.xonBeforeZdle) out += '\x11';
  out += static_cast<char>(kZdle | high);
  if (style.form == HeaderForm::kHex) {
    out += static_cast<char>('B' | high);
    uint16_t crc = 0;
    for (uint8_t byte : bytes) {
      PutHex(out, byte, !style.parity);
      // An XON slipped in between is line noise to the receiver, so it stays out of the CRC.
      if (style.xonInside) out += '\x11';
      crc = jmodem::Crc16Step(crc, byte);
    }
    PutHex(out, static_cast<uint8_t>(crc >> 8), !style.parity);
    PutHex(out, static_cast<uint8_t>(crc), !style.parity);
    out += "\r\x8a";
    // XON releases a sender that was held off, but the protocol leaves it out after ZFIN and ZACK.
    if (type != jmodem::kZfin && type != jmodem::kZack) out += '\x11';
    return out;
  }
  const bool wide = style.form == HeaderForm::kBinary32;
  out += static_cast<char>((wide ? 'C' : 'A') | high);
  std::vector<uint8_t> crcBytes;
  if (wide) {
    uint32_t crc = 0xFFFFFFFFu;
    for (uint8_t byte : bytes) crc = jmodem::Crc32Step(crc, byte);
    // CRC-32 starts at all ones, is complemented and goes out low byte first; CRC-16 starts at
    // zero and goes high byte first.
    crc = ~crc;
    for (int i = 0; i < 4; ++i) crcBytes.push_back(static_cast<uint8_t>(crc >> (8 * i)));
  } else {
    uint16_t crc = 0;
    for (uint8_t byte : bytes) crc = jmodem::Crc16Step(crc, byte);
    crcBytes = {static_cast<uint8_t>(crc >> 8), static_cast<uint8_t>(crc)};
  }
  for (uint8_t byte : bytes) {
    PutEscaped(out, byte);
    if (style.xonInside) out += '\x11';
  }
  // CRC bytes can equal control codes too, so they are escaped like the data.
  for (uint8_t byte : crcBytes) PutEscaped(out, byte);
  return out;
}

std::string ZmodemSubpacketBytes(std::string_view data, char end, bool crc32) {
  std::string out;
  uint16_t crc16 = 0;
  uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char byte : data) {
    PutEscaped(out, byte);
    // Both CRCs run over the plain bytes, before escaping; only the one asked for is sent.
    crc16 = jmodem::Crc16Step(crc16, byte);
    crc = jmodem::Crc32Step(crc, byte);
  }
  out += kZdle;
  // The end mark follows a bare ZDLE, so it is not escaped, yet it counts in the CRC.
  out += end;
  crc16 = jmodem::Crc16Step(crc16, static_cast<uint8_t>(end));
  crc = jmodem::Crc32Step(crc, static_cast<uint8_t>(end));
  if (crc32) {
    crc = ~crc;
    for (int i = 0; i < 4; ++i) PutEscaped(out, static_cast<uint8_t>(crc >> (8 * i)));
  } else {
    PutEscaped(out, static_cast<uint8_t>(crc16 >> 8));
    PutEscaped(out, static_cast<uint8_t>(crc16));
  }
  if (end == 'k') out += '\x11';
  return out;
}

std::string OfferContents(std::string_view name, std::string_view info) {
  std::string contents(name);
  // Appended as a single character; a "\0" literal would add nothing. The zero separates the name
  // from the info.
  contents += '\0';
  contents += info;
  contents += '\0';
  return contents;
}

ZmodemFarEnd::ZmodemFarEnd(const std::filesystem::path& device)
    : fd_(open(device.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC)) {}

// Works on a duplicate, so the caller keeps and closes its own descriptor.
ZmodemFarEnd::ZmodemFarEnd(int fd, long bytesPerSecond)
    : fd_(fcntl(fd, F_DUPFD_CLOEXEC, 0)), bytesPerSecond_(bytesPerSecond) {}

ZmodemFarEnd::~ZmodemFarEnd() {
  if (fd_ >= 0) close(fd_);
}

void ZmodemFarEnd::Send(std::string_view bytes) {
  // An idle line saves up nothing: the pace starts with these bytes.
  const auto start = std::chrono::steady_clock::now();
  size_t sent = 0;
  while (sent < bytes.size()) {
    size_t due = bytes.size();
    if (bytesPerSecond_ > 0) {
      const double seconds =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      // The added 1 makes the first byte due at once: at 1,000 bytes a second, 51 bytes are due
      // after 50 ms. A rate of 0 means no pacing.
      due = std::min(due, static_cast<size_t>(seconds * static_cast<double>(bytesPerSecond_)) + 1);
    }
    if (sent < due) {
      const ssize_t done = write(fd_, bytes.data() + sent, due - sent);
      if (done > 0) {
        sent += static_cast<size_t>(done);
      } else if (done == 0 || (errno != EAGAIN && errno != EINTR)) {
        return;
      }
    }
    if (sent < bytes.size()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// Skips headers of other types until the wanted one comes. The reader and log live for one call,
// so headers that arrived in the same read after the match are lost to the next Await.
bool ZmodemFarEnd::Await(uint8_t type, double seconds, ZmodemHeader* got) {
  HeaderLog log;
  jmodem::ZmodemFrameReader reader(log);
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(static_cast<int>(seconds * 1e3));
  for (;;) {
    for (const ZmodemHeader& header : log.headers) {
      if (header.type == type) {
        if (got != nullptr) *got = header;
        return true;
      }
    }
    log.headers.clear();
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd polled{fd_, POLLIN, 0};
    // A timeout or an interrupted poll goes round again, where the deadline check decides.
    if (poll(&polled, 1, static_cast<int>(left.count())) <= 0) continue;
    char bytes[1024];
    const ssize_t read_ = read(fd_, bytes, sizeof bytes);
    if (read_ <= 0) return false;
    reader.Feed(std::string_view(bytes, static_cast<size_t>(read_)));
  }
}

// Sends the data from offset 0 as one subpacket, whose 'h' ends the frame without asking for an
// answer. The end-of-file header carries the length. True means everything was handed to Send, not
// that the receiver confirmed it.
bool ZmodemFarEnd::SendFile(const std::string& offerBytes, std::string_view data, double seconds) {
  if (!Await(jmodem::kZrinit, seconds)) return false;
  Send(offerBytes);
  ZmodemHeader answer;
  if (!Await(jmodem::kZrpos, seconds, &answer)) return false;
  Send(ZmodemHeaderBytes(jmodem::kZdata, 0, {.form = HeaderForm::kBinary16}));
  Send(ZmodemSubpacketBytes(data, 'h'));
  Send(ZmodemHeaderBytes(jmodem::kZeof, static_cast<uint32_t>(data.size())));
  return true;
}

void ZmodemFarEnd::Finish(double seconds) {
  // The receiver answers an accepted end of file with a new ZRINIT, so the session is closed only
  // after that.
  if (!Await(jmodem::kZrinit, seconds)) return;
  Send(ZmodemHeaderBytes(jmodem::kZfin, 0));
  // The closing "OO" goes out only once the receiver has returned the ZFIN.
  if (Await(jmodem::kZfin, seconds)) Send("OO");
}

}  // namespace varlisk::testing
