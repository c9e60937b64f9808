#pragma once
// A ZMODEM sender of the tests' own, to try the adapter with what a hostile far end may send:
// frames built byte by byte in every form and encoding rz accepts (flow-control bytes inside a
// header, parity bits, hex digits with the high bit, fake frames inside a file's data), and a
// far end on a pseudo-terminal that answers rz as a sender does.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "tools/jmodem/zmodem_frame_reader.h"

namespace varlisk::testing {

// How a header is put on the line.
struct HeaderStyle {
  jmodem::HeaderForm form = jmodem::HeaderForm::kHex;
  bool xonInside = false;      // an XON between the header's bytes (rz skips it)
  bool xonBeforeZdle = false;  // an XON between ZPAD and ZDLE
  bool parity = true;          // false: the high bit set on ZPAD, ZDLE, the form and hex digits
};

// data: ZP0..ZP3 (a position, low byte first) or ZF3..ZF0.
std::string ZmodemHeaderBytes(uint8_t type, uint32_t data, const HeaderStyle& style = {});
// Escaped as sz escapes, the CRC as the header before it asks (CRC-32 after a binary-32 one).
std::string ZmodemSubpacketBytes(std::string_view data, char end, bool crc32 = false);
// A ZFILE offer's subpacket contents: the name, a NUL, then the file information (when given).
std::string OfferContents(std::string_view name, std::string_view info);
// ZF0 of a ZFILE: a binary file.
inline constexpr uint32_t kBinaryFileFlags = 1u << 24;

// One end of a pseudo-terminal line, opened for a sender of the test's own.
class ZmodemFarEnd {
 public:
  explicit ZmodemFarEnd(const std::filesystem::path& device);
  // On a descriptor of the caller's (a pty's master), its bytes handed on at the line's rate in
  // 1 ms steps, as a serial driver hands them on.
  ZmodemFarEnd(int fd, long bytesPerSecond);
  ~ZmodemFarEnd();
  ZmodemFarEnd(const ZmodemFarEnd&) = delete;
  ZmodemFarEnd& operator=(const ZmodemFarEnd&) = delete;
  bool ok() const { return fd_ >= 0; }

  void Send(std::string_view bytes);
  // Reads rz's headers until one of this type (true, with it), or seconds pass.
  bool Await(uint8_t type, double seconds, jmodem::ZmodemHeader* got = nullptr);
  // Offers a file (the offer as given), sends its data when rz asks for it and ends it; false
  // when rz did not take it.
  bool SendFile(const std::string& offerBytes, std::string_view data, double seconds);
  // Ends the session as sz does (ZFIN, rz's ZFIN, "OO").
  void Finish(double seconds);

 private:
  int fd_ = -1;
  long bytesPerSecond_ = 0;  // 0: as fast as the device takes them
  std::string unread_;
};

}  // namespace varlisk::testing
