#pragma once
// Every way the program ends goes through one exit path: ending throws ProgramExit, which
// unwinds to the program's entry point (or to a test that runs the program in-process), so that
// every clean-up on the way runs and nothing calls exit() behind the caller's back.

namespace varlisk {

struct ProgramExit {
  int exitCode = 0;
};

[[noreturn]] inline void EndProcess(int exitCode) {
  throw ProgramExit{exitCode};
}

}  // namespace varlisk
