/*
 * Resolves a DOS name in two lookups: first the folder, from everything before the last separator,
 * then the last part within that folder. Failures return early with an error and no path. A
 * missing last part is not an error: hostPath is filled in and exists stays false.
 */
#include "platform/dos/dos_file_names.h"

#include <optional>

#include "platform/host/files/dos_name_lookup.h"
#include "platform/host/files/host_files.h"
#include "platform/host/files/host_names.h"

namespace varlisk {

ResolvedName ResolveDosName(const Text& name, const DosNameRoots& roots) {
  ResolvedName resolved;
  // Looked up as the host spells names: code page 437 in the host's encoding.
  std::string dosName = host::HostName(name.substr(0, name.find('\0')));
  if (dosName.size() >= 2 && dosName[1] == ':' && host::UpperAscii(dosName[0]) >= 'A' &&
      host::UpperAscii(dosName[0]) <= 'Z') {
    // Only the letter and colon go, so "C:FILE" becomes a relative name and "C:\FILE" an absolute
    // one.
    dosName.erase(0, 2);
  }
  if (dosName.empty()) {
    resolved.error = dos_error::kFileNotFound;
    return resolved;
  }
  const bool absolute = dosName[0] == '\\' || dosName[0] == '/';
  // A trailing separator leaves no last part to look up, so "\" alone and "DIR\" both give path
  // not found.
  if (dosName.back() == '\\' || dosName.back() == '/') {
    resolved.error = dos_error::kPathNotFound;
    return resolved;
  }

  const size_t lastSeparator = dosName.find_last_of("\\/");
  const std::string last =
      lastSeparator == std::string::npos ? dosName : dosName.substr(lastSeparator + 1);
  const std::string start =
      absolute ? (roots.root.empty() ? std::string("/") : roots.root) : roots.current;
  // Empty for "\FILE" as well as for "FILE"; the choice of start is what tells them apart.
  const std::string_view folderPart = lastSeparator == std::string::npos
                                          ? std::string_view()
                                          : std::string_view(dosName).substr(0, lastSeparator);
  const std::optional<std::string> folder = host::FindFolderIgnoringCase(start, folderPart);
  if (!folder) {
    resolved.error = dos_error::kPathNotFound;
    return resolved;
  }

  host::EntryKind kind = host::EntryKind::kMissing;
  const std::optional<std::string> found =
      host::FindEntryIgnoringCase(*folder, last, host::WantedEntry::kAny, &kind);
  if (!found) {
    resolved.hostPath = host::JoinHostName(*folder, host::UpperAsciiText(last));
    return resolved;
  }
  resolved.hostPath = host::JoinHostName(*folder, *found);
  resolved.exists = true;
  resolved.directory = kind == host::EntryKind::kDirectory;
  return resolved;
}

}  // namespace varlisk
