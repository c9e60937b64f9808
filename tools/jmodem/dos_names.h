#pragma once
// DOS paths on the host: "\" and "/" both separate, and names compare without regard to case,
// so "UPLOAD\HI.TXT" finds upload/hi.txt. The finding is the one the launcher's DOS and the
// interpreter use (platform/host/files/dos_name_lookup.h).

#include <optional>
#include <string>

#include "platform/host/files/dos_name_lookup.h"

namespace varlisk::jmodem {

using host::SameIgnoringCase;

struct DosPath {
  std::string folder;  // as written, with its last separator; empty: the current folder
  std::string name;    // the part after the last separator
};
DosPath SplitDosPath(const std::string& path);

// The host folder a DOS folder names, each part a folder found ignoring case; nothing when a
// part is missing or no folder. An empty folder is ".".
std::optional<std::string> FindFolder(const std::string& dosFolder);

// The entry of folder that has this name ignoring case (of any type), or nothing.
std::optional<std::string> FindEntry(const std::string& folder, const std::string& name);

// "folder/name" for host calls; a name starting with "-" stays a name for lrzsz.
std::string JoinHostPath(const std::string& folder, const std::string& name);

}  // namespace varlisk::jmodem
