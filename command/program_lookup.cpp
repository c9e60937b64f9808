/*
 * Turns a command word into the path of a file to run. FindProgram cuts the word at its last
 * separator, makes candidate names from what follows and hands them to FindInFolder one folder at
 * a time; the first hit ends the search. The folders come from the LookupPlaces, which
 * PlacesOfThisProcess fills.
 */
#include "command/program_lookup.h"

#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/host/files/dos_name_lookup.h"
#include "platform/host/files/host_files.h"
#include "platform/host/process/process.h"

namespace varlisk::command {

namespace {

bool IsSeparator(char c) {
  return c == '/' || c == '\\';
}

// The names a command word may mean, in the order DOS tries them.
std::vector<std::string> CandidateNames(const std::string& file) {
  // Any dot counts, even a trailing one: "A." is tried only as it stands.
  if (file.find('.') != std::string::npos) return {file};
  return {file + ".COM", file + ".EXE", file + ".BAT", file};
}

bool IsBatchName(const std::string& name) {
  return name.size() > 4 && host::SameIgnoringCase(name.substr(name.size() - 4), ".BAT");
}

std::optional<FoundProgram> FindInFolder(const std::string& folder,
                                         const std::vector<std::string>& candidates) {
  // Every candidate is tried before the next folder, so a .BAT here wins over a .COM further along
  // PATH.
  for (const std::string& candidate : candidates) {
    for (const std::string& match : host::EntriesNamed(folder, candidate)) {
      const std::string path = host::JoinHostName(folder, match);
      if (host::HostEntryKind(path) != host::EntryKind::kFile) continue;
      if (IsBatchName(match)) return FoundProgram{path, true};
      // A file that cannot be started is passed over, so it does not hide a later match.
      if (host::ProbeProgram(path) == host::StartFailure::kNone) return FoundProgram{path, false};
    }
  }
  return std::nullopt;
}

}  // namespace

LookupPlaces PlacesOfThisProcess() {
  LookupPlaces places;
  std::error_code error;
  // With the error code, a failure leaves this folder empty instead of throwing.
  places.currentFolder = std::filesystem::current_path(error).string();
  if (const char* path = std::getenv("PATH")) places.pathVariable = path;
  return places;
}

std::optional<FoundProgram> FindProgram(const Text& name, const LookupPlaces& places) {
  size_t lastSeparator = std::string::npos;
  for (size_t i = 0; i < name.size(); ++i) {
    if (IsSeparator(name[i])) lastSeparator = i;
  }
  const std::string file =
      lastSeparator == std::string::npos ? name : name.substr(lastSeparator + 1);
  if (file.empty()) return std::nullopt;
  const std::vector<std::string> candidates = CandidateNames(file);

  if (lastSeparator != std::string::npos) {
    // "\BIN\X" is looked up from the root, "BIN\X" from the current folder.
    const std::string start = IsSeparator(name.front()) ? "/" : places.currentFolder;
    const std::optional<std::string> folder =
        host::FindFolderIgnoringCase(start, std::string_view(name).substr(0, lastSeparator));
    if (!folder) return std::nullopt;
    return FindInFolder(*folder, candidates);
  }

  if (auto found = FindInFolder(places.currentFolder, candidates)) return found;
  size_t start = 0;
  // For "/a:/b" the starts are 0 and 3, then 6, past the size of 5, ends the loop.
  while (start <= places.pathVariable.size()) {
    size_t end = places.pathVariable.find(':', start);
    if (end == std::string::npos) end = places.pathVariable.size();
    // An empty entry would mean the current folder, which came first already.
    if (end > start) {
      if (auto found = FindInFolder(places.pathVariable.substr(start, end - start), candidates)) {
        return found;
      }
    }
    start = end + 1;
  }
  return std::nullopt;
}

}  // namespace varlisk::command
