#pragma once
// Which of the files that arrived are kept, and under which name. Only what the user asked for
// lands: a file whose name is one of the batch's typed names (ignoring case) is kept under the
// typed spelling; when one name was typed and one file came, it takes that name whatever it was
// called. A name the command interpreter would run or the launcher reads is never given to a
// received file, whoever typed it.

#include <string>
#include <vector>

#include "tools/jmodem/zmodem_file_names.h"

namespace varlisk::jmodem {

// JMODEM with or without .COM or .EXE, any .BAT (VARGET.BAT among them), VARLISK.DAT; any case.
bool IsReservedName(const std::string& name);

enum class Verdict {
  kKeep,           // under typed
  kKeepAsTyped,    // a lone file for a lone typed name, under typed
  kNotAsked,       // no typed name is its name
  kReserved,       // its typed name is one that is never stored
  kSecondOfAName,  // an earlier file took that typed name already
  kHasFolders,     // offered with folders in its name ("/", "\\", a drive letter "C:")
  kOfferUnknown,   // no offer rz took was read as its own (or the offers could not be read)
  kCutShort,       // its offer did not end whole
};

struct Judgement {
  std::string arrived;  // the name it arrived under, its folders dropped
  std::string offered;  // for kHasFolders: the name as the far end gave it
  uint64_t length = 0;  // for a file that ended: the bytes it ended at
  Verdict verdict = Verdict::kNotAsked;
  std::string typed;  // the typed name it goes with: kept under it, or refused for it
};

// Whether a name as the far end gave it holds a folder: "/", "\\", or a drive letter and ":".
bool HasFolders(const std::string& offered);

// arrived: the names of the files rz wrote, in byte order. typedNames: every name of this
// batch, the receiving line's own first; for a lone name, just that one. offers: what the far
// end offered, as rz read it; offersKnown false: they could not be read, and nothing is kept.
// A file is kept only when an offer rz took gives its name and every such offer is free of
// folders, and the last of them ended whole. A name with folders gets the same refusal whether
// or not that path exists here, which is never looked at.
std::vector<Judgement> JudgeArrivals(const std::vector<std::string>& arrived,
                                     const std::vector<std::string>& typedNames,
                                     const std::vector<ZmodemOffer>& offers,
                                     bool offersKnown = true);

}  // namespace varlisk::jmodem
