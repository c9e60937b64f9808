#pragma once
// The command interpreter stand-in: runs one command line, or a batch file line by line, without
// any host shell. The line's words go to the program exactly as typed: nothing is expanded,
// globbed, redirected or split at command separators.

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "command/program_lookup.h"
#include "platform/types.h"

namespace varlisk::command {

inline constexpr const char* kBadCommand = "Bad command or file name";
inline constexpr const char* kTooBig = "Program too big to fit in memory";
inline constexpr const char* kBatchMissing = "Batch file missing";

// Exit status for a command that ran nothing (unknown program, could not start).
inline constexpr int kStatusNotRun = 1;
// A program ended by a signal gives 128 + the signal's number, as host shells report it.
inline constexpr int kStatusSignalBase = 128;

class Interpreter {
 public:
  // Messages and the echo of batch lines go to out; the programs write to our own terminal.
  Interpreter(std::ostream& out, LookupPlaces places) : out_(out), places_(std::move(places)) {}

  // Runs the line; returns the exit status of the last program it ran.
  int RunLine(const Text& line);

 private:
  struct Outcome {
    int status = 0;
    // A break ended the program: the rest of a batch file is not run.
    bool broken = false;
  };

  Outcome RunProgram(const std::string& path, const std::vector<Text>& arguments);
  // DOS does not come back from a batch file named inside another: the second one replaces it.
  int RunBatch(std::string path);
  void Show(const Text& text);

  std::ostream& out_;
  LookupPlaces places_;
};

// varlisk-command's whole run: arguments "/C" and the command line (further arguments are joined
// to it with blanks). Returns the process's exit status.
int RunInterpreter(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);

}  // namespace varlisk::command
