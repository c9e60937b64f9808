#include "command/program_lookup.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/host/process/process.h"

namespace varlisk::command {

namespace {

char UpperCase(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool SameIgnoringCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (UpperCase(a[i]) != UpperCase(b[i])) return false;
  }
  return true;
}

bool IsSeparator(char c) {
  return c == '/' || c == '\\';
}

// The names a command word may mean, in the order DOS tries them.
std::vector<std::string> CandidateNames(const std::string& file) {
  if (file.find('.') != std::string::npos) return {file};
  return {file + ".COM", file + ".EXE", file + ".BAT", file};
}

bool IsBatchName(const std::string& name) {
  return name.size() > 4 && SameIgnoringCase(name.substr(name.size() - 4), ".BAT");
}

std::vector<std::string> EntriesOf(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code error;
  std::filesystem::directory_iterator entries(folder.empty() ? "." : folder, error);
  for (; !error && entries != std::filesystem::directory_iterator(); entries.increment(error)) {
    names.push_back(entries->path().filename().string());
  }
  return names;
}

std::string Join(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  return folder.back() == '/' ? folder + name : folder + "/" + name;
}

std::optional<FoundProgram> FindInFolder(const std::string& folder,
                                         const std::vector<std::string>& candidates) {
  const std::vector<std::string> entries = EntriesOf(folder);
  for (const std::string& candidate : candidates) {
    // The name as written wins over other spellings; among those, the first in byte order, so
    // the choice never depends on the order of the folder.
    std::vector<std::string> matches;
    for (const std::string& entry : entries) {
      if (SameIgnoringCase(entry, candidate)) matches.push_back(entry);
    }
    std::sort(matches.begin(), matches.end(), [&](const std::string& a, const std::string& b) {
      if ((a == candidate) != (b == candidate)) return a == candidate;
      return a < b;
    });
    for (const std::string& match : matches) {
      const std::string path = Join(folder, match);
      std::error_code error;
      if (!std::filesystem::is_regular_file(path, error)) continue;
      if (IsBatchName(match)) return FoundProgram{path, true};
      if (host::ProbeProgram(path) == host::StartFailure::kNone) return FoundProgram{path, false};
    }
  }
  return std::nullopt;
}

}  // namespace

LookupPlaces PlacesOfThisProcess() {
  LookupPlaces places;
  std::error_code error;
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
    std::string folder = name.substr(0, lastSeparator + 1);
    for (char& c : folder) {
      if (c == '\\') c = '/';
    }
    if (folder.front() != '/') folder = Join(places.currentFolder, folder);
    return FindInFolder(folder, candidates);
  }

  if (auto found = FindInFolder(places.currentFolder, candidates)) return found;
  size_t start = 0;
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
