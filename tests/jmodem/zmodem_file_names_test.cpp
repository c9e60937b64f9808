// The offers rz takes and how each ends, read from both sides' bytes as rz reads them.

#include "tools/jmodem/zmodem_file_names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/serial/zmodem_far_end.h"

namespace varlisk::jmodem {
namespace {

using testing::HeaderStyle;
using testing::OfferContents;
using testing::ZmodemHeaderBytes;
using testing::ZmodemSubpacketBytes;

std::string Offer(const std::string& contents, char end = 'k',
                  const HeaderStyle& style = {.form = HeaderForm::kBinary16}) {
  return ZmodemHeaderBytes(kZfile, testing::kBinaryFileFlags, style) +
         ZmodemSubpacketBytes(contents, end, style.form == HeaderForm::kBinary32);
}
std::string Data(const std::string& bytes) {
  return ZmodemHeaderBytes(kZdata, 0, {.form = HeaderForm::kBinary16}) +
         ZmodemSubpacketBytes(bytes, 'h');
}
const std::string kRzReady = ZmodemHeaderBytes(kZrinit, 0);
const std::string kRzTakes = ZmodemHeaderBytes(kZrpos, 0);
const std::string kRzSkips = ZmodemHeaderBytes(kZskip, 0);

// One file: offered, taken, its data and its end, and rz's word for the end.
void OneFile(ZmodemFileNames& record, const std::string& offer, const std::string& data,
             uint32_t endAt) {
  record.FeedReceiver(kRzReady);
  // In one read: what follows the offer is held until rz answers it.
  record.FeedFarEnd(offer + Data(data));
  record.FeedReceiver(kRzTakes);
  record.FeedFarEnd(ZmodemHeaderBytes(kZeof, endAt));
  record.FeedReceiver(kRzReady);
}

TEST(ZmodemFileNames, AFileThatEndsAtItsLengthIsWhole) {
  struct Case {
    const char* label;
    std::string contents;
    uint32_t endAt;
    std::vector<std::string> writtenAs;
    bool whole;
  };
  const std::vector<Case> cases = {
      {"plain", OfferContents("GOOD.ZIP", "4 0 100644"), 4, {"GOOD.ZIP"}, true},
      {"folders dropped as rz drops them",
       OfferContents("/a/b/GOOD.ZIP", "4"),
       4,
       {"GOOD.ZIP"},
       true},
      {"no file information: a last dot goes",
       OfferContents("GOOD.ZIP.", ""),
       4,
       {"GOOD.ZIP"},
       false},
      {"the subpacket ends at the NUL: both readings",
       std::string("GOOD.ZIP.") + '\0',
       4,
       {"GOOD.ZIP.", "GOOD.ZIP"},
       false},
      {"a backslash and a drive stay in the name",
       OfferContents("C:\\X\\A", "4"),
       4,
       {"C:\\X\\A"},
       true},
      {"a name ending in a folder is skipped by rz", OfferContents("/a/", "4"), 4, {}, true},
      {"an end short of the length", OfferContents("GOOD.ZIP", "9"), 4, {"GOOD.ZIP"}, false},
      {"an end not where rz stands is ignored",
       OfferContents("GOOD.ZIP", "4"),
       3,
       {"GOOD.ZIP"},
       false},
  };
  for (const Case& c : cases) {
    ZmodemFileNames record;
    OneFile(record, Offer(c.contents), "DATA", c.endAt);
    ASSERT_EQ(record.offers().size(), 1u) << c.label;
    EXPECT_FALSE(record.lostTrack()) << c.label;
    EXPECT_EQ(record.offers()[0].writtenAs, c.writtenAs) << c.label;
    EXPECT_EQ(record.offers()[0].whole(), c.whole) << c.label;
  }
}

TEST(ZmodemFileNames, OnlyOffersRzTookCount) {
  ZmodemFileNames record;
  record.FeedReceiver(kRzReady);
  // Not ended by ZCRCW: rz does not take it.
  record.FeedFarEnd(Offer(OfferContents("/x/A", "1"), 'i'));
  // Skipped by rz.
  record.FeedFarEnd(Offer(OfferContents("/x/B", "1")));
  record.FeedReceiver(kRzSkips);
  // The name runs past its subpacket: rz reads on into its buffer, so nothing is known.
  EXPECT_FALSE(record.lostTrack());
  record.FeedFarEnd(Offer("/x/C"));
  EXPECT_TRUE(record.lostTrack());
  EXPECT_TRUE(record.offers().empty());
  // Offered all the same: rz may name them in its messages.
  EXPECT_EQ(record.names(), (std::vector<std::string>{"/x/B"}));
}

// Waiting for an offer, rz reads no subpacket after ZDATA: an offer inside one is an offer.
// Inside a file the same bytes are data.
TEST(ZmodemFileNames, SubpacketsAreReadWhereRzReadsThem) {
  const std::string hidden = Offer(OfferContents("/x/GOOD.ZIP", "4"));
  {
    ZmodemFileNames record;
    record.FeedReceiver(kRzReady);
    record.FeedFarEnd(ZmodemHeaderBytes(kZdata, 0, {.form = HeaderForm::kBinary16}) + hidden);
    record.FeedReceiver(kRzTakes);
    ASSERT_EQ(record.offers().size(), 1u);
    EXPECT_EQ(record.offers()[0].name, "/x/GOOD.ZIP");
  }
  {
    ZmodemFileNames record;
    OneFile(record, Offer(OfferContents("GOOD.ZIP", "0")), "", 0);
    std::string data = hidden;
    ZmodemFileNames inFile;
    inFile.FeedReceiver(kRzReady);
    inFile.FeedFarEnd(Offer(OfferContents("GOOD.ZIP", std::to_string(data.size()))));
    inFile.FeedReceiver(kRzTakes);
    inFile.FeedFarEnd(Data(data) + ZmodemHeaderBytes(kZeof, static_cast<uint32_t>(data.size())));
    inFile.FeedReceiver(kRzReady);
    ASSERT_EQ(inFile.offers().size(), 1u);
    EXPECT_EQ(inFile.offers()[0].name, "GOOD.ZIP");
    EXPECT_TRUE(inFile.offers()[0].whole());
  }
}

// rz's quirks, each read as rz reads it: hex digits from 'W', CANs swallowed after ZDLE.
TEST(ZmodemFileNames, HexDigitsAndEscapesAsRzDecodesThem) {
  // 'W' is 0 to rz: a hex header with "W"s where "0"s stood is the same header.
  std::string offer = Offer(OfferContents("A\x11"
                                          "B",
                                          "1"),
                            'k', {.form = HeaderForm::kHex});
  for (size_t at = 6; at < 12; ++at) {
    ASSERT_EQ(offer[at], '0');
    offer[at] = 'W';
  }
  // Up to three CANs after a ZDLE are dropped.
  const size_t escape = offer.find("\x18Q");  // the escaped XON in the name
  ASSERT_NE(escape, std::string::npos);
  offer.insert(escape + 1, "\x18\x18");
  ZmodemFileNames record;
  record.FeedReceiver(kRzReady);
  record.FeedFarEnd(offer);
  record.FeedReceiver(kRzTakes);
  ASSERT_EQ(record.offers().size(), 1u);
  EXPECT_EQ(record.offers()[0].name,
            "A\x11"
            "B");
}

// A pause where rz reads with its short wait (after a hex header) may change what it read.
TEST(ZmodemFileNames, APauseWhereRzMayHaveReadOtherwiseLosesTrack) {
  const std::string offer = Offer(OfferContents("A", "1"), 'k', {.form = HeaderForm::kHex});
  const size_t crlf = offer.find('\r');
  ZmodemFileNames record;
  record.FeedReceiver(kRzReady);
  record.FeedFarEnd(offer.substr(0, crlf));
  record.FeedFarEnd(offer.substr(crlf), 100);
  EXPECT_TRUE(record.lostTrack());
  ZmodemFileNames quick;
  quick.FeedReceiver(kRzReady);
  quick.FeedFarEnd(offer.substr(0, crlf));
  quick.FeedFarEnd(offer.substr(crlf), 5);
  EXPECT_FALSE(quick.lostTrack());
}

// What the far end surely still sends before it may stop to wait for rz: the relay reads the
// line in larger pieces only while it is more than 0.
TEST(ZmodemFileNames, BytesSurelyAheadAreOnlyThoseOfAFileThatStreams) {
  const std::string a10(10, 'a');
  const std::string a30(30, 'a');
  struct Case {
    const char* label;
    std::string info;  // the offer's file information
    HeaderForm form;
    bool answered;      // rz took the offer
    std::string after;  // the far end's bytes after the ZDATA header at 0
    uint64_t ahead;
  };
  const std::vector<Case> cases = {
      {"rz has not answered the offer", "100", HeaderForm::kBinary16, false, a10, 0},
      {"the first subpacket: only its end", "100", HeaderForm::kBinary16, true, a10, 4},
      {"the first subpacket, CRC-32", "100", HeaderForm::kBinary32, true, a10, 6},
      {"after ZDLE: the frame end and the CRC", "100", HeaderForm::kBinary16, true, a10 + "\x18",
       3},
      {"streamed on: the file's rest and an end", "100", HeaderForm::kBinary16, true,
       ZmodemSubpacketBytes(a30, 'i') + a10, 100 - 40 + 4},
      {"streamed on, CRC-32", "100", HeaderForm::kBinary32, true,
       ZmodemSubpacketBytes(a30, 'i', true) + a10, 100 - 40 + 6},
      {"after a subpacket that wants an answer (a window)", "100", HeaderForm::kBinary16, true,
       ZmodemSubpacketBytes(a30, 'j') + a10, 4},
      {"past the announced length", "35", HeaderForm::kBinary16, true,
       ZmodemSubpacketBytes(a30, 'i') + a10, 4},
      {"no length announced", "", HeaderForm::kBinary16, true, ZmodemSubpacketBytes(a30, 'i') + a10,
       0},
      {"right after a subpacket that streams on", "100", HeaderForm::kBinary16, true,
       ZmodemSubpacketBytes(a30, 'i'), 100 - 30 + 4},
      {"after a subpacket that waits", "100", HeaderForm::kBinary16, true,
       ZmodemSubpacketBytes(a30, 'k'), 0},
      {"the frame has ended", "100", HeaderForm::kBinary16, true, ZmodemSubpacketBytes(a30, 'h'),
       0},
      {"a broken subpacket", "100", HeaderForm::kBinary16, true, a30 + "\x18i\x01\x02" + a10, 0},
  };
  for (const Case& c : cases) {
    const HeaderStyle style{.form = c.form};
    ZmodemFileNames record;
    record.FeedReceiver(kRzReady);
    record.FeedFarEnd(
        ZmodemHeaderBytes(kZfile, testing::kBinaryFileFlags, style) +
        ZmodemSubpacketBytes(OfferContents("A", c.info), 'k', c.form == HeaderForm::kBinary32));
    if (c.answered) record.FeedReceiver(kRzTakes);
    record.FeedFarEnd(ZmodemHeaderBytes(kZdata, 0, style) + c.after);
    EXPECT_EQ(record.BytesSurelyAhead(), c.ahead) << c.label;
  }
  // Before any offer, and once the file has ended.
  ZmodemFileNames record;
  EXPECT_EQ(record.BytesSurelyAhead(), 0u);
  OneFile(record, Offer(OfferContents("A", "4")), "GOOD", 4);
  EXPECT_EQ(record.BytesSurelyAhead(), 0u);
}

}  // namespace
}  // namespace varlisk::jmodem
