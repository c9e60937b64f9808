#include "tools/jmodem/dos_names.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace varlisk::jmodem {

namespace {

namespace fs = std::filesystem;

char UpperCase(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool IsSeparator(char c) {
  return c == '\\' || c == '/';
}

std::vector<std::string> Parts(const std::string& path) {
  std::vector<std::string> parts;
  std::string part;
  for (char c : path) {
    if (IsSeparator(c)) {
      if (!part.empty()) parts.push_back(part);
      part.clear();
    } else {
      part += c;
    }
  }
  if (!part.empty()) parts.push_back(part);
  return parts;
}

bool IsFolder(const std::string& path) {
  std::error_code error;
  return fs::is_directory(path, error);
}

}  // namespace

bool SameIgnoringCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (UpperCase(a[i]) != UpperCase(b[i])) return false;
  }
  return true;
}

DosPath SplitDosPath(const std::string& path) {
  size_t last = std::string::npos;
  for (size_t i = 0; i < path.size(); ++i) {
    if (IsSeparator(path[i])) last = i;
  }
  if (last == std::string::npos) return {"", path};
  return {path.substr(0, last + 1), path.substr(last + 1)};
}

std::optional<std::string> FindEntry(const std::string& folder, const std::string& name) {
  if (name == "." || name == "..") return name;
  std::vector<std::string> matches;
  std::error_code error;
  fs::directory_iterator entries(folder.empty() ? "." : folder, error);
  for (; !error && entries != fs::directory_iterator(); entries.increment(error)) {
    const std::string entry = entries->path().filename().string();
    if (SameIgnoringCase(entry, name)) matches.push_back(entry);
  }
  if (matches.empty()) return std::nullopt;
  std::sort(matches.begin(), matches.end(), [&](const std::string& a, const std::string& b) {
    if ((a == name) != (b == name)) return a == name;
    return a < b;
  });
  return matches.front();
}

std::optional<std::string> FindFolder(const std::string& dosFolder) {
  std::string host = !dosFolder.empty() && IsSeparator(dosFolder.front()) ? "/" : ".";
  for (const std::string& part : Parts(dosFolder)) {
    // The spelling as written first: it is the only one when the folder cannot be listed.
    std::string next = JoinHostPath(host, part);
    if (!IsFolder(next)) {
      std::error_code error;
      std::optional<std::string> found;
      for (fs::directory_iterator entries(host, error);
           !error && entries != fs::directory_iterator(); entries.increment(error)) {
        const std::string entry = entries->path().filename().string();
        if (SameIgnoringCase(entry, part) && IsFolder(JoinHostPath(host, entry)) &&
            (!found || entry < *found)) {
          found = entry;
        }
      }
      if (!found) return std::nullopt;
      next = JoinHostPath(host, *found);
    }
    host = next;
  }
  return host;
}

std::string JoinHostPath(const std::string& folder, const std::string& name) {
  if (folder.empty()) return "./" + name;
  return folder.back() == '/' ? folder + name : folder + "/" + name;
}

}  // namespace varlisk::jmodem
