#pragma once
// The file names a ZMODEM sender offers, read from the bytes it sends: each ZFILE header (hex or
// binary, its CRC checked) and the name at the start of the data subpacket after it. rz is told
// to drop a name's folders, so this is the one place that still sees a name as the far end gave
// it ("/home/you/VARLISK.DAT", "../x").

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace varlisk::jmodem {

class ZmodemFileNames {
 public:
  void Feed(std::string_view bytes);
  // Every name offered so far, in order, once each.
  const std::vector<std::string>& names() const { return names_; }

 private:
  enum class State {
    kScan,       // looking for ZPAD
    kPad,        // after ZPAD: ZPAD again or ZDLE
    kDle,        // after ZPAD ZDLE: the header's form
    kHexHeader,  // hex digits of type, flags and CRC
    kBinHeader,  // escaped bytes of type, flags and CRC
    kName,       // the data subpacket after a ZFILE header
  };
  void Take(uint8_t byte);
  void HeaderDone();
  void NameDone();

  State state_ = State::kScan;
  bool escaped_ = false;  // the last byte was ZDLE (binary header, subpacket)
  size_t crcBytes_ = 0;   // 2 (CRC-16) or 4 (CRC-32)
  std::string header_;    // decoded header bytes, or hex digits
  std::string name_;
  std::vector<std::string> names_;
};

}  // namespace varlisk::jmodem
