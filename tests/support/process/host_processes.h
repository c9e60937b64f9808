#pragma once
// The host's processes as /proc shows them, for tests that look at which programs run, stopped
// or gone, and at what a program started below it.

#include <optional>
#include <string>
#include <vector>

namespace varlisk::testing {

struct HostProcess {
  int pid = 0;
  std::string command;  // the name the kernel keeps (what /proc/<pid>/comm says)
  char state = 0;       // 'R', 'S', 'T', 'Z', ...
  int parent = 0;
};

// None when no process has that number.
std::optional<HostProcess> ReadHostProcess(int pid);

// Whether a process of that number still exists (a zombie counts as gone).
bool ProcessAlive(int pid);

// Its state letter; 0 when there is no such process.
char ProcessState(int pid);

// Every living process below root (zombies left out), each before those it started.
std::vector<HostProcess> Descendants(int root);

// The number of a process that has ended and been reaped: nothing runs under it now.
int EndedProcessNumber();

}  // namespace varlisk::testing
