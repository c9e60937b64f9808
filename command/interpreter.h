#pragma once
// The command interpreter stand-in: runs one command line, or a batch file line by line, without
// any host shell. The line's words go to the program exactly as typed: nothing is expanded,
// globbed, redirected or split at command separators.

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "command/program_lookup.h"
#include "platform/core/types.h"

namespace varlisk::command {

inline constexpr const char* kBadCommand = "Bad command or file name";
inline constexpr const char* kTooBig = "Program too big to fit in memory";
inline constexpr const char* kBatchMissing = "Batch file missing";
inline constexpr const char* kTerminateBatch = "Terminate batch job (Y/N)? ";

// Exit status for a command that ran nothing (unknown program, could not start).
inline constexpr int kStatusNotRun = 1;
// A program ended by a signal gives 128 + the signal's number, as host shells report it.
inline constexpr int kStatusSignalBase = 128;
// A batch the user ended at "Terminate batch job": what a shell reports for a script ended by
// Control-C (128 + SIGINT's 2), never the success of the program that caught the interrupt.
inline constexpr int kStatusBatchTerminated = kStatusSignalBase + 2;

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
    // A Control-C came while it ran (it reached us too): a batch asks whether to go on.
    bool breakTyped = false;
  };

  Outcome RunProgram(const std::string& path, const std::vector<Text>& arguments);
  // DOS does not come back from a batch file named inside another: the second one replaces it.
  int RunBatch(std::string path);
  void Show(const Text& text);
  // After a Control-C in a batch: "Terminate batch job (Y/N)?" until Y or N; the end of input
  // counts as Y. True: the batch ends.
  bool TerminateBatch();

  std::ostream& out_;
  LookupPlaces places_;
};

// varlisk-command's whole run: arguments "/C" and the command line (further arguments are joined
// to it with blanks). Returns the process's exit status.
int RunInterpreter(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);

}  // namespace varlisk::command
