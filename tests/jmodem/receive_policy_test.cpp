// Which arrivals are kept and under which name, for the batches a user types and what a far
// end may send instead.

#include "tools/jmodem/receive_policy.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace varlisk::jmodem {
namespace {

struct PolicyCase {
  const char* label;
  std::vector<std::string> typed;  // own name first
  std::vector<std::string> arrived;
  // Per arrival: the name kept, or "-" refused as not asked, "!" reserved, "2" a second one.
  std::vector<std::string> outcome;
};

// Each name offered as itself by a far end that sent it whole.
ZmodemOffer Offered(const std::string& name, const std::string& writtenAs, bool whole = true) {
  ZmodemOffer offer;
  offer.name = name;
  offer.writtenAs = {writtenAs};
  offer.announcedLength = 10;
  offer.ended = true;
  offer.endedAt = whole ? 10 : 4;
  return offer;
}
std::vector<ZmodemOffer> OfferedAsArrived(const std::vector<std::string>& names) {
  std::vector<ZmodemOffer> offers;
  for (const std::string& name : names) offers.push_back(Offered(name, name));
  return offers;
}

std::string Outcome(const Judgement& judgement) {
  switch (judgement.verdict) {
    case Verdict::kKeep:
      return judgement.typed;
    case Verdict::kKeepAsTyped:
      return "as " + judgement.typed;
    case Verdict::kNotAsked:
      return "-";
    case Verdict::kReserved:
      return "!";
    case Verdict::kSecondOfAName:
      return "2";
    case Verdict::kHasFolders:
      return "/";
    case Verdict::kOfferUnknown:
      return "?";
    case Verdict::kCutShort:
      return "~";
  }
  return "?";
}

TEST(ReceivePolicy, OnlyWhatWasAskedForIsKeptUnderTheTypedName) {
  const std::vector<PolicyCase> cases = {
      {"the asked file", {"ASKED.ZIP"}, {"ASKED.ZIP"}, {"ASKED.ZIP"}},
      {"case differs: the typed spelling", {"Asked.Zip"}, {"ASKED.ZIP"}, {"Asked.Zip"}},
      {"extras refused",
       {"ASKED.ZIP"},
       {"ASKED.ZIP", "EXTRA1.EXE", "EXTRA2.BAT"},
       {"ASKED.ZIP", "-", "-"}},
      {"a lone file takes the lone name", {"ASKED.ZIP"}, {"other.bin"}, {"as ASKED.ZIP"}},
      {"a lone file named like a program still takes the typed name",
       {"A.TXT"},
       {"JMODEM.BAT"},
       {"as A.TXT"}},
      {"a control-character name for a lone name", {"E.TXT"}, {"E\x1b]2;X\a.TXT"}, {"as E.TXT"}},
      {"two files for a lone name: only the match", {"A.ZIP"}, {"A.ZIP", "B.ZIP"}, {"A.ZIP", "-"}},
      {"two files, neither asked", {"A.ZIP"}, {"X", "Y"}, {"-", "-"}},
      {"one batch of three names", {"FA", "FB", "FC"}, {"FA", "FB", "FC"}, {"FA", "FB", "FC"}},
      {"a later name's file comes first", {"FA", "FB"}, {"FB"}, {"FB"}},
      {"not a lone name in a batch", {"FA", "FB"}, {"OTHER"}, {"-"}},
      {"the batch file of an empty download path", {"FA", "FB"}, {"FA", "JMODEM.BAT"}, {"FA", "-"}},
      {"two spellings of one name", {"FA"}, {"FA", "fa"}, {"FA", "2"}},
      {"a reserved typed name of a later line",
       {"FA", "VARGET.BAT"},
       {"FA", "varget.bat"},
       {"FA", "!"}},
      {"nothing arrived", {"FA"}, {}, {}},
  };
  for (const PolicyCase& c : cases) {
    std::vector<std::string> outcome;
    for (const Judgement& judgement :
         JudgeArrivals(c.arrived, c.typed, OfferedAsArrived(c.arrived))) {
      outcome.push_back(Outcome(judgement));
    }
    EXPECT_EQ(outcome, c.outcome) << c.label;
  }
}

TEST(ReceivePolicy, ANameOfferedWithFoldersIsRefusedWhateverItsLastPart) {
  const std::vector<std::string> typed = {"A.ZIP"};
  // rz drops what comes before the last "/"; "\\" and a drive letter it keeps as part of the name.
  const std::vector<std::pair<std::string, std::string>> offers = {
      {"/home/you/A.ZIP", "A.ZIP"},     {"../A.ZIP", "A.ZIP"},
      {"sub/A.ZIP", "A.ZIP"},           {"/A.ZIP", "A.ZIP"},
      {"C:\\X\\A.ZIP", "C:\\X\\A.ZIP"}, {"C:A.ZIP", "C:A.ZIP"},
      {"..\\A.ZIP", "..\\A.ZIP"},       {"z:A.ZIP", "z:A.ZIP"},
  };
  for (const auto& [offered, written] : offers) {
    const std::vector<Judgement> judged =
        JudgeArrivals({written}, typed, {Offered(offered, written)});
    ASSERT_EQ(judged.size(), 1u);
    EXPECT_EQ(judged[0].verdict, Verdict::kHasFolders) << offered;
    EXPECT_EQ(judged[0].offered, offered);
  }
  // Another file's folders do not count against a plain name.
  EXPECT_EQ(
      JudgeArrivals({"A.ZIP"}, typed, {Offered("A.ZIP", "A.ZIP"), Offered("/x/B.ZIP", "B.ZIP")})[0]
          .verdict,
      Verdict::kKeep);
  // One offer of the name with folders is enough, whichever came last.
  EXPECT_EQ(
      JudgeArrivals({"A.ZIP"}, typed, {Offered("/x/A.ZIP", "A.ZIP"), Offered("A.ZIP", "A.ZIP")})[0]
          .verdict,
      Verdict::kHasFolders);
  EXPECT_FALSE(HasFolders("A.ZIP"));
  EXPECT_FALSE(HasFolders("1:A.ZIP"));
  EXPECT_TRUE(HasFolders("A:"));
}

// Fail closed: a file is kept only when an offer rz took names it and that offer ended whole.
TEST(ReceivePolicy, WithoutASoundOfferNothingIsKept) {
  const std::vector<std::string> typed = {"A.ZIP"};
  struct Case {
    const char* label;
    std::vector<ZmodemOffer> offers;
    bool known;
    Verdict verdict;
  };
  const std::vector<Case> cases = {
      {"no offer names it", {Offered("B.ZIP", "B.ZIP")}, true, Verdict::kOfferUnknown},
      {"the offers could not be read", {Offered("A.ZIP", "A.ZIP")}, false, Verdict::kOfferUnknown},
      {"it ended short of its length",
       {Offered("A.ZIP", "A.ZIP", false)},
       true,
       Verdict::kCutShort},
      {"a later offer of the name did not end whole",
       {Offered("A.ZIP", "A.ZIP"), Offered("A.ZIP", "A.ZIP", false)},
       true,
       Verdict::kCutShort},
      {"sound", {Offered("A.ZIP", "A.ZIP")}, true, Verdict::kKeep},
  };
  for (const Case& c : cases) {
    const std::vector<Judgement> judged = JudgeArrivals({"A.ZIP"}, typed, c.offers, c.known);
    ASSERT_EQ(judged.size(), 1u);
    EXPECT_EQ(judged[0].verdict, c.verdict) << c.label;
  }
}

TEST(ReceivePolicy, NamesTheInterpreterRunsOrTheLauncherReadsAreReserved) {
  for (const char* name :
       {"JMODEM", "jmodem", "JMODEM.COM", "Jmodem.Exe", "JMODEM.BAT", "VARGET.BAT", "varget.bat",
        "X.BAT", "AUTOEXEC.bat", "VARLISK.DAT", "varlisk.dat"}) {
    EXPECT_TRUE(IsReservedName(name)) << name;
  }
  for (const char* name : {"JMODEM.ZIP", "JMODEMS", "X.BATCH", "BAT", "VARLISK.DA", "A.COM"}) {
    EXPECT_FALSE(IsReservedName(name)) << name;
  }
}

}  // namespace
}  // namespace varlisk::jmodem
