/*
 * Turns a receive's state into text and back. RecordText writes a heading, one line per item and a
 * closing line; ParseRecord accepts the text only if the heading matches, each line before the
 * closing one can be read, and the closing line is there. Names go through Hex and FromHex, so
 * blanks or line breaks in them cannot upset the splitting into words.
 */
#include "tools/jmodem/receive_record.h"

#include <sstream>

namespace varlisk::jmodem {

namespace {

constexpr char kHeading[] = "JMODEM receive record 1";
constexpr char kEnd[] = "end";

// "A b" becomes x412062, and an empty name becomes a lone x.
std::string Hex(const std::string& bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex = "x";  // never empty, so a line always splits the same way
  for (unsigned char byte : bytes) {
    hex += kDigits[byte >> 4];
    hex += kDigits[byte & 0xF];
  }
  return hex;
}

std::optional<std::string> FromHex(const std::string& hex) {
  // The x and two digits per byte always make an odd length, so an even one means a digit was
  // lost.
  if (hex.empty() || hex[0] != 'x' || hex.size() % 2 != 1) return std::nullopt;
  std::string bytes;
  for (size_t i = 1; i < hex.size(); i += 2) {
    int value = 0;
    for (char c : {hex[i], hex[i + 1]}) {
      // Only the lower-case digits that Hex writes are accepted. For "41" the value goes from 4 to
      // 4 * 16 + 1 = 65, the letter A.
      const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
      if (digit < 0) return std::nullopt;
      value = value * 16 + digit;
    }
    bytes += static_cast<char>(value);
  }
  return bytes;
}

}  // namespace

std::string RecordText(const ReceiveRecord& record) {
  std::ostringstream text;
  text << kHeading << "\n";
  text << "folder " << Hex(record.dosFolder) << "\n";
  for (const std::string& name : record.typedNames) text << "typed " << Hex(name) << "\n";
  for (const ZmodemOffer& offer : record.offers) {
    // An offer named A, announced and ended whole at 100 bytes and written as A, reads "offer x41
    // 100 1 100 x41". A dash stands for a length that was not announced.
    text << "offer " << Hex(offer.name) << " "
         << (offer.announcedLength ? std::to_string(*offer.announcedLength) : "-") << " "
         << (offer.ended ? 1 : 0) << " " << offer.endedAt;
    for (const std::string& written : offer.writtenAs) text << " " << Hex(written);
    text << "\n";
  }
  // Written only in the bad case, since a fresh ReceiveRecord starts with the offers known.
  if (!record.offersKnown) text << "unknown\n";
  text << kEnd << "\n";
  return text.str();
}

std::optional<ReceiveRecord> ParseRecord(const std::string& text) {
  std::istringstream lines(text);
  std::string line;
  if (!std::getline(lines, line) || line != kHeading) return std::nullopt;
  ReceiveRecord record;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::string kind;
    words >> kind;
    // The one way to succeed; whatever follows the closing line is not read.
    if (kind == kEnd) return record;
    if (kind == "unknown") {
      record.offersKnown = false;
      continue;
    }
    std::string first;
    words >> first;
    // A line without a second word leaves first empty, which FromHex refuses, so the whole record
    // is refused.
    const std::optional<std::string> value = FromHex(first);
    if (!value) return std::nullopt;
    if (kind == "folder") {
      record.dosFolder = *value;
    } else if (kind == "typed") {
      record.typedNames.push_back(*value);
    } else if (kind == "offer") {
      ZmodemOffer offer;
      offer.name = *value;
      std::string announced;
      int ended = 0;
      if (!(words >> announced >> ended >> offer.endedAt)) return std::nullopt;
      if (announced != "-") {
        // Nineteen digits always fit in 64 bits, so stoull cannot throw for range; the digit check
        // rules out signs and other text.
        if (announced.empty() || announced.size() > 19 ||
            announced.find_first_not_of("0123456789") != std::string::npos) {
          return std::nullopt;
        }
        offer.announcedLength = std::stoull(announced);
      }
      offer.ended = ended == 1;
      std::string written;
      while (words >> written) {
        const std::optional<std::string> name = FromHex(written);
        if (!name) return std::nullopt;
        offer.writtenAs.push_back(*name);
      }
      record.offers.push_back(std::move(offer));
    } else {
      return std::nullopt;
    }
  }
  // The text ran out before the closing line, so it was cut off and nothing from it is used.
  return std::nullopt;
}

}  // namespace varlisk::jmodem
