/*
 * Resolves DOS spellings to host entries, one path part at a time. FindFolderIgnoringCase walks
 * the parts and asks FindEntryIgnoringCase for each, which tries the exact spelling first and
 * falls back on the sorted matches of EntriesNamed. Nothing is remembered between calls, so each
 * lookup sees the disk as it is then.
 */
#include "platform/host/files/dos_name_lookup.h"

#include <algorithm>

#include "platform/host/files/host_files.h"

namespace varlisk::host {

// Plain range arithmetic keeps the result independent of the C locale and leaves bytes above 7Fh
// alone, even where char is signed.
char UpperAscii(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

std::string UpperAsciiText(std::string_view text) {
  std::string upper(text);
  std::transform(upper.begin(), upper.end(), upper.begin(), [](char c) { return UpperAscii(c); });
  return upper;
}

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return UpperAscii(x) == UpperAscii(y);
         });
}

std::string JoinHostName(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  return folder.back() == '/' ? folder + name : folder + "/" + name;
}

std::vector<std::string> EntriesNamed(const std::string& folder, const std::string& name) {
  std::vector<std::string> matches;
  if (name.empty()) return matches;
  const auto listing = ListHostDirectory(folder.empty() ? "." : folder);
  if (listing.ok()) {
    for (const std::string& entry : listing.value) {
      if (SameIgnoringCase(entry, name)) matches.push_back(entry);
    }
  }
  // A folder that may be searched but not read still has the name as written; so do "." and "..",
  // which no listing holds.
  if (std::find(matches.begin(), matches.end(), name) == matches.end() &&
      HostEntryKind(JoinHostName(folder, name)) != EntryKind::kMissing) {
    matches.push_back(name);
  }
  std::sort(matches.begin(), matches.end(), [&](const std::string& a, const std::string& b) {
    // The exact spelling sorts before all others: for the name Foo, the entries FOO, Foo and foo
    // come out as Foo, FOO, foo.
    if ((a == name) != (b == name)) return a == name;
    return a < b;
  });
  return matches;
}

std::optional<std::string> FindEntryIgnoringCase(const std::string& folder, const std::string& name,
                                                 WantedEntry wanted, EntryKind* foundKind) {
  // The spelling as written comes first in the order of choice: where it is there, of the kind
  // wanted, no other spelling can win and the folder need not be read.
  if (!name.empty()) {
    const EntryKind kind = HostEntryKind(JoinHostName(folder, name));
    if (kind == EntryKind::kDirectory ||
        (wanted == WantedEntry::kAny && kind != EntryKind::kMissing)) {
      if (foundKind != nullptr) *foundKind = kind;
      return name;
    }
  }
  // Reached when the exact spelling is missing, or is no folder while a folder is wanted. With a
  // file data and a folder DATA, a search for the folder data passes over the file and returns
  // DATA.
  for (const std::string& entry : EntriesNamed(folder, name)) {
    // The caller needs neither a kind nor a check of it, so the extra stat is saved.
    if (wanted == WantedEntry::kAny && foundKind == nullptr) return entry;
    const EntryKind kind = HostEntryKind(JoinHostName(folder, entry));
    if (wanted == WantedEntry::kAny || kind == EntryKind::kDirectory) {
      if (foundKind != nullptr) *foundKind = kind;
      return entry;
    }
  }
  return std::nullopt;
}

std::optional<std::string> FindFolderIgnoringCase(const std::string& start,
                                                  std::string_view dosFolder) {
  std::string folder = start;
  size_t begin = 0;
  while (begin <= dosFolder.size()) {
    size_t end = dosFolder.find_first_of("\\/", begin);
    // The end of the text closes the last part. A\B gives parts at 0 and 2, then begin becomes 4
    // and the loop ends; an empty dosFolder has no parts and returns start unchanged.
    if (end == std::string_view::npos) end = dosFolder.size();
    if (end > begin) {
      const std::string part(dosFolder.substr(begin, end - begin));
      const std::optional<std::string> found =
          FindEntryIgnoringCase(folder, part, WantedEntry::kFolder);
      if (!found) return std::nullopt;
      folder = JoinHostName(folder, *found);
    }
    begin = end + 1;
  }
  return folder;
}

}  // namespace varlisk::host
