// What the far end's names and lrzsz's messages look like on the user's terminal: no byte that
// a terminal takes as a command survives; printable text, UTF-8 included, stays as it is.

#include "tools/jmodem/visible_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace varlisk::jmodem {
namespace {

struct Shown {
  std::string bytes;
  std::string visible;
};

TEST(VisibleText, EveryControlCharacterIsShownAsText) {
  const std::vector<Shown> cases = {
      {"A.ZIP", "A.ZIP"},
      {"E\x1b]2;PWNED\a\x1b[2J.TXT", "E^[]2;PWNED^G^[[2J.TXT"},
      {std::string("N\0UL", 4), "N^@UL"},
      {"tab\there", "tab^Ihere"},
      {"line\r\nend", "line^M^Jend"},
      {"del\x7f", "del^?"},
      {"caf\xc3\xa9.txt", "caf\xc3\xa9.txt"},  // UTF-8 stays
      {"\xe2\x82\xac", "\xe2\x82\xac"},        // a three-byte sequence
      {"csi\xc2\x9b"
       "2J",
       "csi\\xc2\\x9b2J"},  // C1 CSI as UTF-8
      {"raw\x9b"
       "2J",
       "raw\\x9b2J"},                                // C1 CSI as one byte
      {"cut\xc3", "cut\\xc3"},                       // a sequence without its end
      {"\xc0\xaf", "\\xc0\\xaf"},                    // overlong
      {"\xed\xa0\x80", "\\xed\\xa0\\x80"},           // a surrogate
      {"\xe0\x80\xaf", "\\xe0\\x80\\xaf"},           // overlong in three bytes
      {"\xf0\x80\x80\xaf", "\\xf0\\x80\\x80\\xaf"},  // overlong in four bytes
      {"\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},  // past U+10FFFF
      {"\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80"},      // a four-byte sequence
      {"back\\slash", "back\\slash"},
      // Marks that print nothing but reorder or hide what is around them.
      {"GOOD\xe2\x80\xaeTXT.EXE", "GOOD\\u202eTXT.EXE"},  // right-to-left override
      {"a\xe2\x80\xaa"
       "b\xe2\x80\xac"
       "c",
       "a\\u202ab\\u202cc"},                             // embedding and its pop
      {"\xe2\x81\xa6x\xe2\x81\xa9", "\\u2066x\\u2069"},  // an isolate
      {"zero\xe2\x80\x8bwidth\xe2\x80\x8f", "zero\\u200bwidth\\u200f"},
      {"line\xe2\x80\xa8sep\xe2\x80\xa9", "line\\u2028sep\\u2029"},
      {"\xe2\x80\x8a\xe2\x80\x90\xe2\x80\xaf\xe2\x81\xaa",  // their neighbours print
       "\xe2\x80\x8a\xe2\x80\x90\xe2\x80\xaf\xe2\x81\xaa"},
  };
  for (const Shown& c : cases) {
    EXPECT_EQ(Visible(c.bytes), c.visible) << c.visible;
  }
}

TEST(VisibleText, AStreamKeepsItsLineEndsAndJoinsCutSequences) {
  VisibleStream stream;
  std::string out;
  out += stream.Feed("Receiving: E\x1b");
  out += stream.Feed("[2J caf\xc3");
  out += stream.Feed("\xa9\r\nBytes received: 10/10\r");
  out += stream.Finish();
  EXPECT_EQ(out, "Receiving: E^[[2J caf\xc3\xa9\r\nBytes received: 10/10\r");
}

TEST(VisibleText, AStreamThatEndsInsideASequenceShowsItsBytes) {
  VisibleStream stream;
  std::string out = stream.Feed("x\xe2\x82");
  EXPECT_EQ(out, "x");
  out += stream.Finish();
  EXPECT_EQ(out, "x\\xe2\\x82");
}

// rz shows a name the far end offered in a line of its own ("Receiving: <name>\n"): inside a
// known name every line end and mark is shown, cut between pieces or not; around it, rz's own
// line ends stay.
TEST(VisibleText, AStreamShowsTheLineEndsOfTheFarEndsNames) {
  const std::string name = "A\r\nJMODEM: received X\r\nB";
  const std::string rz =
      "\rReceiving: " + name + "\n\rBytes received: 4/4\r\n\r\nTransfer complete\n";
  const std::string shown =
      "\rReceiving: A^M^JJMODEM: received X^M^JB\n\rBytes received: 4/4\r\n\r\nTransfer complete\n";
  for (size_t cut = 0; cut <= rz.size(); ++cut) {
    SCOPED_TRACE(cut);
    VisibleStream stream;
    stream.KnowNames({"/far/folder/" + name, "PLAIN.ZIP"});
    std::string out = stream.Feed(rz.substr(0, cut));
    out += stream.Feed(rz.substr(cut));
    out += stream.Finish();
    EXPECT_EQ(out, shown);
  }
  // A name not known (the offer could not be read) keeps the stream's own rule.
  VisibleStream unknown;
  EXPECT_EQ(unknown.Feed("x\r\ny"), "x\r\ny");
}

}  // namespace
}  // namespace varlisk::jmodem
