/*
 * Steers the frame reader over one side's bytes: OnHeader names the frames that carry subpackets,
 * so that their contents are not searched for a ZFIN.
 */
#include "tools/jmodem/session_end_watch.h"

namespace varlisk::jmodem {

namespace {

constexpr size_t kLongestSubpacket = 8192;

}  // namespace

bool SessionEndWatch::Feed(std::string_view bytes) {
  reader_.Feed(bytes);
  return seen_;
}

SubpacketRule SessionEndWatch::OnHeader(const ZmodemHeader& header) {
  ++frames_;
  switch (header.type) {
    case kZfin:
      seen_ = true;
      return {};
    case kZfile:
    case kZsinit:
    case kZcommand:
      return {kLongestSubpacket, false, false};
    case kZdata:
      // Only file data runs on in the same frame after ZCRCG or ZCRCQ.
      return {kLongestSubpacket, false, true};
    default:
      return {};
  }
}

void SessionEndWatch::OnSubpacket(SubpacketEnd end, std::string_view, size_t) {
  if (end != SubpacketEnd::kBroken && end != SubpacketEnd::kCancel) ++frames_;
}

}  // namespace varlisk::jmodem
