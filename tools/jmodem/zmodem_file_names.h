#pragma once
// The files a ZMODEM sender offers and how each ended, read as lrzsz's rz reads them: the far
// end's bytes through the frame reader, following rz's own states (waiting for an offer, inside a
// file), and rz's answers (its ZRPOS or ZSKIP to an offer, its ZRINIT after a file's end). rz is
// told to drop a name's folders, so this is the one place that still sees a name as the far end
// gave it ("/home/you/VARLISK.DAT", "../x"). Where the bytes could have been read otherwise than
// rz read them, it says so, and nothing it reports is to be trusted.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tools/jmodem/zmodem_frame_reader.h"

namespace varlisk::jmodem {

struct ZmodemOffer {
  std::string name;  // as rz decoded it, up to its NUL
  // The names rz may have written it under in its folder (its folders dropped; without file
  // information a last "." dropped too); none when rz skips it.
  std::vector<std::string> writtenAs;
  std::optional<uint64_t> announcedLength;
  // Its end (ZEOF) came where rz stood and rz took it (ZRINIT): endedAt bytes were written.
  bool ended = false;
  uint64_t endedAt = 0;
  // Ended at its announced length.
  bool whole() const { return ended && announcedLength && *announcedLength == endedAt; }
};

class ZmodemFileNames {
 public:
  ZmodemFileNames();
  ZmodemFileNames(const ZmodemFileNames&) = delete;
  ZmodemFileNames& operator=(const ZmodemFileNames&) = delete;

  // The far end's bytes; pauseMillis: how long the line was quiet before them.
  void FeedFarEnd(std::string_view bytes, int64_t pauseMillis = 0);
  // What rz sends back.
  void FeedReceiver(std::string_view bytes);

  // Every name offered so far (rz's answer or not), as rz decoded it, in order, once each: what
  // rz may name in its messages.
  const std::vector<std::string>& names() const { return names_; }
  // The offers rz took (answered with ZRPOS), in order.
  const std::vector<ZmodemOffer>& offers() const { return offers_; }
  // The far end's bytes could have been read otherwise, or an offer's name ran past its
  // subpacket: the offers are not known.
  bool lostTrack() const { return lost_ || far_.lostTrack(); }
  // Changes each time an offer is taken or ends.
  uint64_t version() const { return version_; }
  // Inside a file's data, where rz stands in it: the fewest bytes the far end still sends before
  // it can stop to wait for rz. The end of the subpacket it is in; once it has streamed on past
  // one (ZCRCG) in this frame, the rest of the file as announced too. 0 where it may be waiting
  // now or nothing is sure: before and after a file's data, at a subpacket's end, an offer
  // without a length, a track lost.
  uint64_t BytesSurelyAhead() const;

 private:
  enum class State { kWaiting, kOffered, kInFile, kEnded };
  class FarEnd : public ZmodemFrameSink {
   public:
    explicit FarEnd(ZmodemFileNames& record) : record_(record) {}
    SubpacketRule OnHeader(const ZmodemHeader& header) override;
    void OnSubpacket(SubpacketEnd end, std::string_view bytes, size_t length) override;
    void OnBadHeader(bool strange) override;
    void OnCancel() override;

   private:
    ZmodemFileNames& record_;
  };
  class Receiver : public ZmodemFrameSink {
   public:
    explicit Receiver(ZmodemFileNames& record) : record_(record) {}
    SubpacketRule OnHeader(const ZmodemHeader& header) override;
    void OnSubpacket(SubpacketEnd, std::string_view, size_t) override {}
    void OnCancel() override;

   private:
    ZmodemFileNames& record_;
  };
  enum class Awaiting { kNothing, kOffer, kSinit, kCommand, kData, kOtherData };

  void TakeOffer(std::string_view bytes);
  void Replay();

  FarEnd farSink_;
  Receiver receiverSink_;
  ZmodemFrameReader far_;
  ZmodemFrameReader receiver_;
  State state_ = State::kWaiting;
  Awaiting awaiting_ = Awaiting::kNothing;
  ZmodemOffer offered_;        // the offer rz is deciding on
  bool endAnswerDue_ = false;  // the last offer ended; rz's ZRINIT says it took the end
  uint64_t at_ = 0;            // where rz stands in the file
  bool streams_ = false;       // each subpacket of this frame so far ended without a wait
  // The far end's bytes after an offer, held until rz has answered it.
  std::vector<std::pair<std::string, int64_t>> held_;
  size_t heldBytes_ = 0;
  std::vector<ZmodemOffer> offers_;
  std::vector<std::string> names_;
  bool lost_ = false;
  uint64_t version_ = 0;
};

}  // namespace varlisk::jmodem
