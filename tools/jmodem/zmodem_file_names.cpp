#include "tools/jmodem/zmodem_file_names.h"

#include <algorithm>

namespace varlisk::jmodem {

namespace {

// rz's buffer for a subpacket, and for the attention string of ZSINIT.
constexpr size_t kLongestSubpacket = 8192;
constexpr size_t kLongestAttention = 32;
// What the far end may send before rz answers its offer (a sound one waits for the answer).
constexpr size_t kLongestHeld = 1 << 20;
// ZSINIT's flag: the sender escapes every control character.
constexpr uint8_t kEscapeControls = 0x40;

// A decimal number as sscanf's %ld reads it from the start of text; nothing when the digits
// may run on past the end of what was sent (rz reads on into whatever its buffer held).
std::optional<uint64_t> LeadingNumber(std::string_view text) {
  size_t at = 0;
  while (at < text.size() && (text[at] == ' ' || (text[at] >= '\t' && text[at] <= '\r'))) ++at;
  if (at < text.size() && text[at] == '+') ++at;
  const size_t first = at;
  uint64_t value = 0;
  while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
    if (value > (uint64_t{1} << 62)) return std::nullopt;
    value = value * 10 + static_cast<uint64_t>(text[at] - '0');
    ++at;
  }
  if (at == first || at == text.size()) return std::nullopt;
  return value;
}

std::string WithoutLastDot(std::string name) {
  if (!name.empty() && name.back() == '.') name.pop_back();
  return name;
}

}  // namespace

ZmodemFileNames::ZmodemFileNames()
    : farSink_(*this), receiverSink_(*this), far_(farSink_), receiver_(receiverSink_) {}

void ZmodemFileNames::FeedFarEnd(std::string_view bytes, int64_t pauseMillis) {
  if (state_ == State::kEnded || bytes.empty()) return;
  if (state_ == State::kOffered) {
    heldBytes_ += bytes.size();
    if (heldBytes_ > kLongestHeld) {
      lost_ = true;
      return;
    }
    held_.emplace_back(std::string(bytes), pauseMillis);
    return;
  }
  const size_t read = far_.Feed(bytes, pauseMillis);
  // An offer came: what follows it waits for rz's answer.
  if (read < bytes.size()) FeedFarEnd(bytes.substr(read));
}

uint64_t ZmodemFileNames::BytesSurelyAhead() const {
  if (state_ != State::kInFile || awaiting_ != Awaiting::kData || lostTrack()) return 0;
  const size_t toEnd = far_.FewestToEndSubpacket();
  const std::optional<uint64_t> length = offers_.back().announcedLength;
  if (toEnd == 0 || !length) return 0;
  // A sender may end any subpacket with a wait (a window, a receiver's buffer); one that has
  // streamed on sends the file to its end. Escapes only add to the bytes on the line.
  const uint64_t reached = at_ + far_.subpacketSoFar();
  if (!streams_ || *length <= reached) return toEnd;
  return *length - reached + toEnd;
}

void ZmodemFileNames::FeedReceiver(std::string_view bytes) {
  receiver_.Feed(bytes);
}

void ZmodemFileNames::Replay() {
  std::vector<std::pair<std::string, int64_t>> held;
  held.swap(held_);
  heldBytes_ = 0;
  for (size_t i = 0; i < held.size(); ++i) {
    if (state_ == State::kOffered) {
      // Another offer in what was held: hold the rest again.
      for (; i < held.size(); ++i) {
        heldBytes_ += held[i].first.size();
        held_.push_back(std::move(held[i]));
      }
      return;
    }
    FeedFarEnd(held[i].first, held[i].second);
  }
}

void ZmodemFileNames::TakeOffer(std::string_view bytes) {
  ZmodemOffer offer;
  const size_t nul = bytes.find('\0');
  if (nul == std::string_view::npos) {
    // rz's name runs on into what its buffer held before.
    lost_ = true;
    return;
  }
  offer.name = std::string(bytes.substr(0, nul));
  if (std::find(names_.begin(), names_.end(), offer.name) == names_.end()) {
    names_.push_back(offer.name);
  }
  const size_t slash = offer.name.rfind('/');
  const std::string base = slash == std::string::npos ? offer.name : offer.name.substr(slash + 1);
  // The byte after the NUL says whether file information follows; when the subpacket ends
  // there, rz looks at what its buffer held, so both readings count.
  const bool infoKnown = nul + 1 < bytes.size();
  const bool hasInfo = infoKnown && bytes[nul + 1] != '\0';
  std::vector<std::string> names;
  if (!infoKnown || hasInfo) names.push_back(base);
  if (!infoKnown || !hasInfo) names.push_back(WithoutLastDot(base));
  for (const std::string& name : names) {
    if (!name.empty() && (offer.writtenAs.empty() || offer.writtenAs.front() != name)) {
      offer.writtenAs.push_back(name);
    }
  }
  if (hasInfo) offer.announcedLength = LeadingNumber(bytes.substr(nul + 1));
  offered_ = std::move(offer);
  state_ = State::kOffered;
  far_.Stop();
}

SubpacketRule ZmodemFileNames::FarEnd::OnHeader(const ZmodemHeader& header) {
  ZmodemFileNames& r = record_;
  r.awaiting_ = Awaiting::kNothing;
  if (r.state_ == State::kWaiting) {
    switch (header.type) {
      case kZfile:
        r.awaiting_ = Awaiting::kOffer;
        return {kLongestSubpacket, true, false};
      case kZsinit:
        if (header.zf0() & kEscapeControls) r.far_.EscapeControls();
        r.awaiting_ = Awaiting::kSinit;
        return {kLongestAttention, false, false};
      case kZcommand:
        r.awaiting_ = Awaiting::kCommand;
        return {kLongestSubpacket, false, false};
      case kZfin:
      case kZrinit:
      case kZcan:
        r.state_ = State::kEnded;
        return {};
      default:
        return {};
    }
  }
  if (r.state_ != State::kInFile) return {};
  switch (header.type) {
    case kZfile:
    case kZnak:
      r.awaiting_ = Awaiting::kOtherData;
      return {kLongestSubpacket, false, false};
    case kZeof:
      if (header.position() == r.at_ && !r.offers_.empty()) {
        r.offers_.back().endedAt = r.at_;
        r.endAnswerDue_ = true;
        r.state_ = State::kWaiting;
      }
      return {};
    case kZskip:
      r.state_ = State::kWaiting;
      return {};
    case kZdata:
      if (header.position() == r.at_) {
        r.awaiting_ = Awaiting::kData;
        r.streams_ = false;
        return {kLongestSubpacket, false, true};
      }
      r.awaiting_ = Awaiting::kOtherData;
      return {kLongestSubpacket, false, false};
    default:
      // rz gives up on the file, and the session.
      r.state_ = State::kEnded;
      return {};
  }
}

void ZmodemFileNames::FarEnd::OnSubpacket(SubpacketEnd end, std::string_view bytes, size_t length) {
  ZmodemFileNames& r = record_;
  const bool sound = end != SubpacketEnd::kBroken && end != SubpacketEnd::kCancel;
  switch (r.awaiting_) {
    case Awaiting::kOffer:
      r.awaiting_ = Awaiting::kNothing;
      if (end == SubpacketEnd::kCrcW) r.TakeOffer(bytes);
      return;
    case Awaiting::kCommand:
      r.awaiting_ = Awaiting::kNothing;
      // rz refuses to run it and ends the session.
      if (end == SubpacketEnd::kCrcW) r.state_ = State::kEnded;
      return;
    case Awaiting::kData:
      if (sound) {
        r.at_ += length;
        r.streams_ = end == SubpacketEnd::kCrcG;
      } else if (end == SubpacketEnd::kCancel) {
        r.state_ = State::kEnded;
      }
      if (end != SubpacketEnd::kCrcG && end != SubpacketEnd::kCrcQ)
        r.awaiting_ = Awaiting::kNothing;
      return;
    case Awaiting::kSinit:
    case Awaiting::kOtherData:
    case Awaiting::kNothing:
      r.awaiting_ = Awaiting::kNothing;
      return;
  }
}

void ZmodemFileNames::FarEnd::OnBadHeader(bool strange) {
  if (strange && record_.state_ == State::kInFile) record_.state_ = State::kEnded;
}

void ZmodemFileNames::FarEnd::OnCancel() {
  record_.state_ = State::kEnded;
}

SubpacketRule ZmodemFileNames::Receiver::OnHeader(const ZmodemHeader& header) {
  ZmodemFileNames& r = record_;
  if (r.state_ == State::kOffered && (header.type == kZrpos || header.type == kZskip)) {
    if (header.type == kZrpos) {
      r.at_ = header.position();
      r.offers_.push_back(std::move(r.offered_));
      ++r.version_;
      r.state_ = State::kInFile;
    } else {
      r.state_ = State::kWaiting;
    }
    r.offered_ = ZmodemOffer{};
    r.Replay();
  } else if (header.type == kZrinit && r.endAnswerDue_) {
    r.endAnswerDue_ = false;
    if (!r.offers_.empty()) r.offers_.back().ended = true;
    ++r.version_;
  }
  return {};
}

void ZmodemFileNames::Receiver::OnCancel() {
  record_.state_ = State::kEnded;
  record_.held_.clear();
}

}  // namespace varlisk::jmodem
