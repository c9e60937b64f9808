#pragma once
// DOS program execution (4Bh "load and execute") and the child's return code (4Dh). The child is
// a host program: it runs in the current directory with the program's environment, owns the
// terminal while it runs, and the caller waits until it ends, as on DOS.
//
// DOS needs one free block big enough for the child's environment copy and image; the program's
// heap holds all free memory at start, so a caller makes room with ResizeHeap before Execute and
// takes it back afterwards, as a compiled program's runtime does around a child. DOS's own blocks
// are untouched here: the host gives the child its memory.
//
// While the child runs, interrupt and quit typed at the terminal go to the child only: our
// process ignores them until the child has ended, as DOS gives Control-C to the running program.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/types.h"
#include "platform/dos/machine.h"

namespace varlisk {

struct DosExecSettings {
  // The smallest free block DOS must have for a child: a command interpreter's transient part and
  // environment copy (28 KiB). Below it, Execute refuses with error 8 and starts nothing.
  uint16_t childParagraphs = 0x0700;
  // Where the host program standing in for "\COMMAND.COM" lives; empty: the folder of the running
  // executable. When it is not there, the one on PATH runs.
  std::string interpreterFolder;
};

// The console gives the terminal to the child before it starts and takes it back after it ends.
class ChildHandover {
 public:
  virtual ~ChildHandover() = default;
  virtual void BeforeChild() = 0;
  virtual void AfterChild() = 0;
};

class DosExec {
 public:
  // DOS's default command interpreter when COMSPEC is not set.
  static constexpr const char* kDefaultInterpreter = "\\COMMAND.COM";
  // The host program that stands in for it, found beside our own executable, or else on PATH.
  static constexpr const char* kInterpreterProgram = "varlisk-command";

  explicit DosExec(Machine& machine, const DosExecSettings& settings = {});

  // Null: nobody needs the terminal handed over (headless runs, tests).
  void SetHandover(ChildHandover* handover) { handover_ = handover; }

  // Runs program with exactly these arguments (the child's argv[1..]) and waits for it. The name
  // "\COMMAND.COM" (any case) means the interpreter stand-in; any other name is a host path.
  // Errors as DOS gives them: 2 file not found, 3 path not found, 5 access denied, 8 not enough
  // memory, 10 bad environment (arguments and environment too big), 11 bad format; 1 for any
  // other reason the host could not start it. On success value is the child's return code.
  DosResult<uint16_t> Execute(const Text& program, const std::vector<Text>& arguments);

  // 4Dh: high byte how the last child ended (0 normally, 1 by a break signal or any other signal),
  // low byte its exit status (0 when a signal ended it).
  uint16_t LastExitCode() const { return lastExitCode_; }

  // The host path that program names.
  std::string HostPathOf(const Text& program) const;

 private:
  Machine& machine_;
  DosExecSettings settings_;
  ChildHandover* handover_ = nullptr;
  uint16_t lastExitCode_ = 0;
};

}  // namespace varlisk
