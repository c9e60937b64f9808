/*
 * Decides from names and offers alone what becomes of each arrived file. JudgeArrivals first
 * matches a file with its offers and refuses it if they are unknown, carry folders or ended short.
 * Only a file that passes is then compared with the typed names, where reserved and already taken
 * names are refused. One judgement comes out per arrival, in the same order.
 */
#include "tools/jmodem/receive_policy.h"

#include <set>

#include "platform/host/files/dos_name_lookup.h"
#include "tools/jmodem/dos_names.h"

namespace varlisk::jmodem {

namespace {

bool EndsWith(const std::string& text, const std::string& end) {
  // The size test comes first because the subtraction would wrap around for a text shorter than
  // the ending.
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

bool IsReservedName(const std::string& name) {
  const std::string upper = host::UpperAsciiText(name);
  // The interpreter runs a .BAT without a run bit; JMODEM is the program every batch line names.
  return upper == "JMODEM" || upper == "JMODEM.COM" || upper == "JMODEM.EXE" ||
         EndsWith(upper, ".BAT") || upper == "VARLISK.DAT";
}

bool HasFolders(const std::string& offered) {
  if (offered.find_first_of("/\\") != std::string::npos) return true;
  // A single character cannot be a drive, so it is replaced by a zero that fails the letter test.
  // "C:FILE" counts as having a folder, "1:FILE" does not.
  const char drive = offered.size() >= 2 ? offered[0] : '\0';
  return ((drive >= 'A' && drive <= 'Z') || (drive >= 'a' && drive <= 'z')) && offered[1] == ':';
}

std::vector<Judgement> JudgeArrivals(const std::vector<std::string>& arrived,
                                     const std::vector<std::string>& typedNames,
                                     const std::vector<ZmodemOffer>& offers, bool offersKnown) {
  std::vector<Judgement> judgements;
  std::set<std::string> taken;  // upper-cased typed names already given to a file
  const bool lone = arrived.size() == 1 && typedNames.size() == 1;
  for (const std::string& name : arrived) {
    Judgement judgement{name, "", 0, Verdict::kNotAsked, ""};
    const ZmodemOffer* last = nullptr;
    // All offers are gone through without stopping: the last match decides whether the file is
    // whole, while one match with folders is enough to refuse it, even if a later offer is clean.
    for (const ZmodemOffer& offer : offers) {
      for (const std::string& written : offer.writtenAs) {
        if (written != name) continue;
        last = &offer;
        if (judgement.offered.empty() && HasFolders(offer.name)) judgement.offered = offer.name;
      }
    }
    if (!offersKnown || last == nullptr) {
      judgement.verdict = Verdict::kOfferUnknown;
    } else if (!judgement.offered.empty()) {
      judgement.verdict = Verdict::kHasFolders;
    } else if (!last->whole()) {
      judgement.verdict = Verdict::kCutShort;
    }
    // Refused here, a file never reaches the taken set, so a broken arrival does not use up its
    // typed name.
    if (judgement.verdict != Verdict::kNotAsked) {
      judgements.push_back(judgement);
      continue;
    }
    judgement.length = last->endedAt;
    const std::string* typed = nullptr;
    for (const std::string& candidate : typedNames) {
      if (SameIgnoringCase(candidate, name)) {
        typed = &candidate;
        break;
      }
    }
    // With GAME.ZIP typed and only game_v2.zip arrived, the file is matched to GAME.ZIP and ends
    // as kKeepAsTyped.
    if (typed == nullptr && lone) typed = &typedNames.front();
    if (typed != nullptr) {
      judgement.typed = *typed;
      if (IsReservedName(*typed)) {
        judgement.verdict = Verdict::kReserved;
      } else if (!taken.insert(host::UpperAsciiText(*typed)).second) {
        judgement.verdict = Verdict::kSecondOfAName;
      } else {
        judgement.verdict = SameIgnoringCase(*typed, name) ? Verdict::kKeep : Verdict::kKeepAsTyped;
      }
    }
    judgements.push_back(judgement);
  }
  return judgements;
}

}  // namespace varlisk::jmodem
