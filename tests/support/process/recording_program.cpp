/*
 * Puts together small shell scripts as text, writes them as executables and reads back the record
 * file they append to. Labels and record paths are pasted between single quotes, so they must hold
 * none themselves.
 */
#include "tests/support/process/recording_program.h"

#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace varlisk::testing {

namespace fs = std::filesystem;

TempFolder::TempFolder() {
  std::string pattern = (fs::temp_directory_path() / "varlisk-test-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot create a temp folder");
  // Recorded folders come from pwd -P, with links resolved; a temp folder reached through a link
  // would not compare equal without this.
  path_ = fs::canonical(pattern);
}

TempFolder::~TempFolder() {
  // The error_code form does not throw on a failed removal, which in a destructor would end the
  // test program.
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

void WriteFile(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

void WriteScript(const fs::path& path, const std::string& body) {
  WriteFile(path, "#!/bin/sh\n" + body);
  fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
}

void WriteRecordingProgram(const fs::path& path, const RecordingProgram& program,
                           const fs::path& recordFile) {
  std::string body = "{ printf '%s' '" + program.label + "'\n";
  if (program.recordFolder) body += "printf '{%s}' \"$(pwd -P)\"\n";
  if (!program.recordVariable.empty()) {
    body += "printf '<%s>' \"$" + program.recordVariable + "\"\n";
  }
  // The quoted "$@" keeps each argument whole: label rec started with a and "b c" records rec[a][b
  // c].
  body += "for a in \"$@\"; do printf '[%s]' \"$a\"; done\nprintf '\\n'\n} >> '" +
          recordFile.string() + "'\nexit " + std::to_string(program.exitCode) + "\n";
  WriteScript(path, body);
}

void WriteSelfInterruptingProgram(const fs::path& path) {
  WriteScript(path, "kill -INT $$\n");
}

void WriteInterruptCatchingProgram(const fs::path& path, const std::string& label,
                                   const fs::path& recordFile, bool interruptsItself) {
  const std::string record = "'" + recordFile.string() + "'";
  // The trap is set before the start is recorded, so a test that sees the record line can
  // interrupt knowing it will be caught.
  std::string body = "trap 'printf \"%s interrupted\\n\" \"" + label + "\" >> " + record +
                     "; exit 0' INT\n{ printf '%s' '" + label +
                     "'\nfor a in \"$@\"; do printf '[%s]' \"$a\"; done\nprintf '\\n'\n} >> " +
                     record + "\n";
  // The parent comes first, since the script's own interrupt runs the trap, which exits.
  if (interruptsItself) body += "kill -INT $PPID\nkill -INT $$\n";
  // The shell runs a trap only after the current command ends, so the 30 s are cut into 300 sleeps
  // of 0.1 s.
  body += "i=0\nwhile [ $i -lt 300 ]; do sleep 0.1; i=$((i + 1)); done\n";
  WriteScript(path, body);
}

std::vector<std::string> ReadRecord(const fs::path& recordFile) {
  std::vector<std::string> lines;
  std::ifstream in(recordFile);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace varlisk::testing
