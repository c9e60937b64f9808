/*
 * Splits DOS paths purely as text and hands the search for real entries to the host's
 * case-ignoring lookups.
 */
#include "tools/jmodem/dos_names.h"

namespace varlisk::jmodem {

namespace {

bool IsSeparator(char c) {
  return c == '\\' || c == '/';
}

}  // namespace

DosPath SplitDosPath(const std::string& path) {
  size_t last = std::string::npos;
  for (size_t i = 0; i < path.size(); ++i) {
    if (IsSeparator(path[i])) last = i;
  }
  if (last == std::string::npos) return {"", path};
  // The separator stays with the folder: "DOWNLOAD\FA.ZIP" has it at 8 and gives "DOWNLOAD\" and
  // "FA.ZIP". A path ending in one has an empty name.
  return {path.substr(0, last + 1), path.substr(last + 1)};
}

std::optional<std::string> FindEntry(const std::string& folder, const std::string& name) {
  return host::FindEntryIgnoringCase(folder, name);
}

std::optional<std::string> FindFolder(const std::string& dosFolder) {
  // A leading separator starts the search at the host's root, otherwise at the current folder.
  const bool fromRoot = !dosFolder.empty() && IsSeparator(dosFolder.front());
  return host::FindFolderIgnoringCase(fromRoot ? "/" : ".", dosFolder);
}

std::string JoinHostPath(const std::string& folder, const std::string& name) {
  if (folder.empty()) return "./" + name;
  return folder.back() == '/' ? folder + name : folder + "/" + name;
}

}  // namespace varlisk::jmodem
