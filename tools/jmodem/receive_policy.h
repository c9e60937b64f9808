#pragma once
// Which of the files that arrived are kept, and under which name. Only what the user asked for
// lands: a file whose name is one of the batch's typed names (ignoring case) is kept under the
// typed spelling; when one name was typed and one file came, it takes that name whatever it was
// called. A name the command interpreter would run or the launcher reads is never given to a
// received file, whoever typed it.

#include <string>
#include <vector>

namespace varlisk::jmodem {

// JMODEM with or without .COM or .EXE, any .BAT (VARGET.BAT among them), VARLISK.DAT; any case.
bool IsReservedName(const std::string& name);

enum class Verdict {
  kKeep,           // under typed
  kKeepAsTyped,    // a lone file for a lone typed name, under typed
  kNotAsked,       // no typed name is its name
  kReserved,       // its typed name is one that is never stored
  kSecondOfAName,  // an earlier file took that typed name already
  kHasFolders,     // offered with folders in its name (absolute, "..", or any "/")
};

struct Judgement {
  std::string arrived;  // the name it arrived under, its folders dropped
  std::string offered;  // for kHasFolders: the name as the far end gave it
  Verdict verdict = Verdict::kNotAsked;
  std::string typed;  // the typed name it goes with: kept under it, or refused for it
};

// arrived: the names of the files that came (their folders dropped), in byte order. typedNames:
// every name of this batch, the receiving line's own first; for a lone name, just that one.
// offered: the names as the far end gave them. A name with folders gets the same refusal
// whether or not that path exists here, which is never looked at.
std::vector<Judgement> JudgeArrivals(const std::vector<std::string>& arrived,
                                     const std::vector<std::string>& typedNames,
                                     const std::vector<std::string>& offered = {});

}  // namespace varlisk::jmodem
