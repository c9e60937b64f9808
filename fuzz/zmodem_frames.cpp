// The ZMODEM frame reader under both sides' bytes of a receive, as the fuzzer picks them: what it
// reports of the offers rz took does not depend on how the bytes were split into reads, and every
// name it says rz wrote is a plain file name (never empty, no NUL, no folder).

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "tools/jmodem/zmodem_file_names.h"

namespace {

using varlisk::jmodem::ZmodemFileNames;
using varlisk::jmodem::ZmodemOffer;

// The input as pieces: a byte whose high bit says whose bytes follow (set: rz's) and whose
// low bits say how many (1 to 128).
struct Piece {
  bool fromReceiver;
  std::string_view bytes;
};

std::vector<Piece> Pieces(std::string_view input) {
  std::vector<Piece> pieces;
  size_t at = 0;
  while (at < input.size()) {
    const uint8_t head = static_cast<uint8_t>(input[at++]);
    const size_t length = std::min<size_t>(1 + (head & 0x7F), input.size() - at);
    pieces.push_back({(head & 0x80) != 0, input.substr(at, length)});
    at += length;
  }
  return pieces;
}

std::string Summary(const ZmodemFileNames& record) {
  std::string text = record.lostTrack() ? "lost\n" : "";
  for (const ZmodemOffer& offer : record.offers()) {
    text += offer.name + "|" + std::to_string(offer.ended) + "|" + std::to_string(offer.endedAt) +
            "|" + (offer.announcedLength ? std::to_string(*offer.announcedLength) : "-");
    for (const std::string& written : offer.writtenAs) text += "|" + written;
    text += "\n";
  }
  return text;
}

// split: each piece fed in parts of 1 to 7 bytes, the lengths taken from the data.
std::string Run(const std::vector<Piece>& pieces, bool split) {
  ZmodemFileNames record;
  size_t step = 0;
  for (const Piece& piece : pieces) {
    std::string_view rest = piece.bytes;
    while (!rest.empty()) {
      size_t length = rest.size();
      if (split)
        length = std::min<size_t>(rest.size(), 1 + static_cast<uint8_t>(rest[0] + step++) % 7);
      const std::string_view part = rest.substr(0, length);
      if (piece.fromReceiver) {
        record.FeedReceiver(part);
      } else {
        record.FeedFarEnd(part);
      }
      rest.remove_prefix(length);
    }
  }
  for (const ZmodemOffer& offer : record.offers()) {
    for (const std::string& written : offer.writtenAs) {
      if (written.empty() || written.find('\0') != std::string::npos ||
          written.find('/') != std::string::npos) {
        std::fprintf(stderr, "zmodem_frames: a written name that is no plain name\n");
        std::abort();
      }
    }
  }
  return Summary(record);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<Piece> pieces =
      Pieces(std::string_view(reinterpret_cast<const char*>(data), size));
  if (Run(pieces, false) != Run(pieces, true)) {
    std::fprintf(stderr, "zmodem_frames: the offers depend on how the bytes were split\n");
    std::abort();
  }
  return 0;
}
