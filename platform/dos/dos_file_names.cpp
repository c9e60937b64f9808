#include "platform/dos/dos_file_names.h"

#include <algorithm>
#include <vector>

#include "platform/host/files/host_files.h"
#include "platform/host/files/host_names.h"

namespace varlisk {

namespace {

char UpperAscii(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

bool SameIgnoringCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return UpperAscii(x) == UpperAscii(y);
         });
}

std::string Join(const std::string& directory, const std::string& part) {
  if (directory.empty()) return part;
  if (directory.back() == '/') return directory + part;
  return directory + "/" + part;
}

// The host's spelling of part inside directory, or nothing when no entry matches.
std::string FindEntry(const std::string& directory, const std::string& part) {
  const std::string exact = Join(directory, part);
  if (host::HostEntryKind(exact) != host::EntryKind::kMissing) return part;
  const auto listing = host::ListHostDirectory(directory.empty() ? "." : directory);
  if (!listing.ok()) return {};
  std::vector<std::string> matches;
  for (const std::string& entry : listing.value) {
    if (SameIgnoringCase(entry, part)) matches.push_back(entry);
  }
  if (matches.empty()) return {};
  // Several host names may differ only in case; take the same one every time.
  return *std::min_element(matches.begin(), matches.end());
}

}  // namespace

ResolvedName ResolveDosName(const Text& name, const DosNameRoots& roots) {
  ResolvedName resolved;
  // Looked up as the host spells names: code page 437 in the host's encoding.
  std::string dosName = host::HostName(name.substr(0, name.find('\0')));
  if (dosName.size() >= 2 && dosName[1] == ':' && UpperAscii(dosName[0]) >= 'A' &&
      UpperAscii(dosName[0]) <= 'Z') {
    dosName.erase(0, 2);
  }
  if (dosName.empty()) {
    resolved.error = dos_error::kFileNotFound;
    return resolved;
  }
  const bool absolute = dosName[0] == '\\' || dosName[0] == '/';
  if (dosName.back() == '\\' || dosName.back() == '/') {
    resolved.error = dos_error::kPathNotFound;
    return resolved;
  }

  std::vector<std::string> parts;
  std::string part;
  for (char c : dosName) {
    if (c == '\\' || c == '/') {
      if (!part.empty()) parts.push_back(part);
      part.clear();
    } else {
      part.push_back(c);
    }
  }
  parts.push_back(part);

  std::string path =
      absolute ? (roots.root.empty() ? std::string("/") : roots.root) : roots.current;
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    const std::string& directory = parts[i];
    if (directory == "." || directory == "..") {
      path = Join(path.empty() ? "." : path, directory);
      continue;
    }
    const std::string found = FindEntry(path, directory);
    if (found.empty() || host::HostEntryKind(Join(path, found)) != host::EntryKind::kDirectory) {
      resolved.error = dos_error::kPathNotFound;
      return resolved;
    }
    path = Join(path, found);
  }

  const std::string& last = parts.back();
  const std::string found = FindEntry(path, last);
  if (found.empty()) {
    std::string upper = last;
    std::transform(upper.begin(), upper.end(), upper.begin(), UpperAscii);
    resolved.hostPath = Join(path, upper);
    return resolved;
  }
  resolved.hostPath = Join(path, found);
  resolved.exists = true;
  resolved.directory = host::HostEntryKind(resolved.hostPath) == host::EntryKind::kDirectory;
  return resolved;
}

}  // namespace varlisk
