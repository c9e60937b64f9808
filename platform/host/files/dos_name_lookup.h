#pragma once
// DOS names on the host's folders. DOS names ignore case and the host's do not: a DOS name finds
// the host entries whose names equal it once the ASCII letters a-z are taken as A-Z; every other
// byte (code page 437 letters, UTF-8) compares as it is. Where a folder holds several such
// entries, the spelling as written wins, then the first in byte order, so the choice never
// depends on the order of the folder. The launcher's DOS, the interpreter and the adapter all
// find names here, so that the three cannot disagree about which file a name means.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/files/host_files.h"

namespace varlisk::host {

char UpperAscii(char c);
std::string UpperAsciiText(std::string_view text);
bool SameIgnoringCase(std::string_view a, std::string_view b);

// "folder/name"; an empty folder is the current one and gives the name alone.
std::string JoinHostName(const std::string& folder, const std::string& name);

// Every entry of folder named name ignoring case, in the order of choice. The spelling as
// written is found even in a folder that cannot be listed. An empty folder is the current one;
// an empty name names nothing.
std::vector<std::string> EntriesNamed(const std::string& folder, const std::string& name);

enum class WantedEntry : uint8_t { kAny, kFolder };
// The first entry of EntriesNamed of the kind wanted, or nothing; its kind in foundKind, where
// given (the lookup has mostly asked already).
std::optional<std::string> FindEntryIgnoringCase(const std::string& folder, const std::string& name,
                                                 WantedEntry wanted = WantedEntry::kAny,
                                                 EntryKind* foundKind = nullptr);

// The host folder that dosFolder names from start: its parts, between "\" or "/" (empty parts
// are skipped), each a folder found ignoring case. Nothing when a part is missing or no folder.
// Where the path starts ("\" the root, or the current folder) is the caller's to say in start.
std::optional<std::string> FindFolderIgnoringCase(const std::string& start,
                                                  std::string_view dosFolder);

}  // namespace varlisk::host
