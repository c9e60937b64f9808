#include "tools/jmodem/batch_names.h"

#include <fstream>
#include <sstream>

#include "platform/host/files/host_names.h"
#include "tools/jmodem/dos_names.h"

namespace varlisk::jmodem {

namespace {

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> words;
  std::string word;
  for (char c : line) {
    if (IsBlank(c)) {
      if (!word.empty()) words.push_back(word);
      word.clear();
    } else {
      word += c;
    }
  }
  if (!word.empty()) words.push_back(word);
  return words;
}

// Lines end at CR, LF or CR LF; the file at its end or at the first 0x1A, as DOS reads it.
std::vector<std::string> Lines(const std::string& bytes) {
  std::vector<std::string> lines;
  std::string line;
  for (char c : bytes) {
    if (c == '\x1A') break;
    if (c == '\r' || c == '\n') {
      lines.push_back(line);
      line.clear();
    } else {
      line += c;
    }
  }
  lines.push_back(line);
  return lines;
}

// The batch file holds the launcher's code page 437 texts; under a UTF-8 host our arguments
// are those texts as the interpreter converts them for the host.
std::string AsUtf8(const std::string& text) {
  return host::HostName(text, true);
}

}  // namespace

BatchNames NamesOfThisBatch(const std::string& batchFileBytes, const std::string& request,
                            const std::string& path) {
  const DosPath own = SplitDosPath(path);
  BatchNames batch;
  batch.names.push_back(own.name);
  std::vector<std::string> others;
  // Whether the lines are compared as they stand or in UTF-8: as our own argument came.
  bool inUtf8 = false;
  std::vector<std::string> paths;
  for (std::string line : Lines(batchFileBytes)) {
    size_t start = 0;
    while (start < line.size() && IsBlank(line[start])) ++start;
    if (start < line.size() && line[start] == '@') ++start;
    const std::vector<std::string> words = Words(line.substr(start));
    if (words.size() != 3 || !SameIgnoringCase(words[0], "JMODEM") || words[1] != request) continue;
    if (words[2] == path) {
      batch.holdsThisLine = true;
    } else if (AsUtf8(words[2]) == path) {
      batch.holdsThisLine = true;
      inUtf8 = true;
    }
    paths.push_back(words[2]);
  }
  for (const std::string& written : paths) {
    const DosPath other = SplitDosPath(inUtf8 ? AsUtf8(written) : written);
    if (!SameIgnoringCase(other.folder, own.folder) || other.name.empty()) continue;
    bool known = SameIgnoringCase(other.name, own.name);
    for (const std::string& name : others) known = known || SameIgnoringCase(name, other.name);
    if (!known) others.push_back(other.name);
  }
  if (batch.holdsThisLine) batch.names.insert(batch.names.end(), others.begin(), others.end());
  return batch;
}

BatchNames NamesOfThisBatch(const std::string& request, const std::string& path) {
  const std::optional<std::string> file = FindEntry(".", kBatchFileName);
  if (!file) return NamesOfThisBatch("", request, path);
  std::ifstream in(*file, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  BatchNames batch = NamesOfThisBatch(bytes.str(), request, path);
  if (batch.holdsThisLine) batch.batchFile = *file;
  return batch;
}

}  // namespace varlisk::jmodem
