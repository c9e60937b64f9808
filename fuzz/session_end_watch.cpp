// The end-of-session watch under bytes the fuzzer picks: whether it saw the session end, and how
// many frames it counted as progress, do not depend on how the bytes were split into reads.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "tools/jmodem/session_end_watch.h"

namespace {

struct Seen {
  bool end;
  uint64_t frames;
  bool operator==(const Seen&) const = default;
};

Seen Watch(std::string_view bytes, bool split) {
  varlisk::jmodem::SessionEndWatch watch;
  size_t step = 0;
  while (!bytes.empty()) {
    size_t length = bytes.size();
    if (split)
      length = std::min<size_t>(bytes.size(), 1 + static_cast<uint8_t>(bytes[0] + step++) % 9);
    watch.Feed(bytes.substr(0, length));
    bytes.remove_prefix(length);
  }
  return {watch.seen(), watch.frames()};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (!(Watch(bytes, false) == Watch(bytes, true))) {
    std::fprintf(stderr, "session_end_watch: the result depends on how the bytes were split\n");
    std::abort();
  }
  return 0;
}
