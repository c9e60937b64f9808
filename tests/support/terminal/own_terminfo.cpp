/*
 * Builds a throwaway terminal database under /tmp and runs the host's tic and tput through the
 * shell. An empty folder_ means the folder could not be made; Compile then reports failure and the
 * destructor removes nothing. Entries can be compiled, read back as bytes, or written directly.
 */
#include "tests/support/terminal/own_terminfo.h"

#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace varlisk::testing {
namespace fs = std::filesystem;

OwnDatabase::OwnDatabase() {
  char name[] = "/tmp/varlisk-terminfo-XXXXXX";
  if (mkdtemp(name) != nullptr) folder_ = name;
}

OwnDatabase::~OwnDatabase() {
  std::error_code ignored;
  if (!folder_.empty()) fs::remove_all(folder_, ignored);
}

bool OwnDatabase::Compile(const std::string& source) const {
  const std::string file = folder_ + "/source";
  // The temporary stream closes at the end of this statement, so the source is written out before
  // tic opens it.
  std::ofstream(file) << source;
  const std::string command = "tic -x -o " + folder_ + " " + file + " >/dev/null 2>&1";
  return !folder_.empty() && std::system(command.c_str()) == 0;
}

std::string OwnDatabase::Entry(const std::string& type) const {
  // An entry lies under its first letter: "xterm" is read from x/xterm. A missing one gives an
  // empty string.
  std::ifstream in(folder_ + "/" + type.substr(0, 1) + "/" + type, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void OwnDatabase::Write(const std::string& path, const std::string& bytes) const {
  fs::create_directories(fs::path(folder_ + "/" + path).parent_path());
  std::ofstream(folder_ + "/" + path, std::ios::binary) << bytes;
}

namespace {

std::optional<std::string> Output(const std::string& command) {
  FILE* out = popen(command.c_str(), "r");
  if (out == nullptr) return std::nullopt;
  std::string text;
  char buffer[256];
  for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, out)) > 0;) text.append(buffer, got);
  // A non-zero exit discards the text, so an empty result with a value means the command succeeded
  // and printed nothing.
  if (pclose(out) != 0) return std::nullopt;
  return text;
}

// One shell word, whatever it holds.
std::string Quoted(const std::string& word) {
  std::string quoted = "'";
  // A quote cannot stand inside single quotes, so it closes them, adds an escaped one and reopens
  // them: it's becomes 'it'\''s'.
  for (const char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

}  // namespace

std::optional<std::string> Tput(const std::string& type, const std::string& capability) {
  return Output("tput -T " + type + " " + capability + " 2>/dev/null");
}

std::optional<std::string> Tput(const std::string& type, const std::string& capability,
                                const std::vector<std::string>& parameters) {
  // The -- ends tput's options, so a parameter such as -1 is not read as one.
  std::string command = "tput -T " + Quoted(type) + " -- " + Quoted(capability);
  for (const std::string& parameter : parameters) command += " " + Quoted(parameter);
  return Output(command + " 2>/dev/null");
}

}  // namespace varlisk::testing
