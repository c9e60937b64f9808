#pragma once
// Child programs for tests: small scripts that append what they were started with to a record
// file, so a test sees exactly which program ran with which arguments, where and with what
// environment.

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace varlisk::testing {

// A fresh folder of its own, removed with everything in it when the test ends.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

struct RecordingProgram {
  explicit RecordingProgram(std::string label, int exitCode = 0)
      : label(std::move(label)), exitCode(exitCode) {}

  // First on the record line, to tell the programs apart.
  std::string label;
  int exitCode = 0;
  // Also record the folder it runs in, as "{folder}".
  bool recordFolder = false;
  // Also record this environment variable's value, as "<value>".
  std::string recordVariable;
};

// Writes an executable script at path; each run appends one line to recordFile: the label, the
// folder and variable if asked, then every argument in brackets ("rec[a][b]").
void WriteRecordingProgram(const std::filesystem::path& path, const RecordingProgram& program,
                           const std::filesystem::path& recordFile);

// An executable script that ends itself with an interrupt, as Control-C at the terminal would.
void WriteSelfInterruptingProgram(const std::filesystem::path& path);

// An executable script that records its start as WriteRecordingProgram does, then waits (up to
// 30 s) for an interrupt, which it catches as rz does: it records "<label> interrupted" and exits
// 0. With interruptsItself it sends that interrupt itself, to its parent (the interpreter) and
// to itself, as Control-C at their terminal would; without, Control-C must be typed.
void WriteInterruptCatchingProgram(const std::filesystem::path& path, const std::string& label,
                                   const std::filesystem::path& recordFile, bool interruptsItself);

void WriteFile(const std::filesystem::path& path, const std::string& bytes);
// An executable shell script at path with this body (the "#!/bin/sh" line comes first).
void WriteScript(const std::filesystem::path& path, const std::string& body);

// The record's lines; none when nothing ran.
std::vector<std::string> ReadRecord(const std::filesystem::path& recordFile);

}  // namespace varlisk::testing
