#pragma once
// The one way a child program is started here, by the launcher, the command interpreter and the
// transfer adapter alike (and by the tests that run them): what the child gets is stated in one
// record, and one function makes it. However it is asked for, the child starts with every
// handler of ours back at its default action (as exec makes it anyway; ours must not run in the
// child before it is the program), the signals named back at their default too, an empty signal
// mask, the descriptors named on 0, 1 and 2, and, unless told otherwise, EndWithParent. Every
// signal waits in the parent while the child is made, so that none can end us between the fork
// and the caller's note of the child.

#include <optional>
#include <string>
#include <vector>

namespace varlisk::host {

// In ChildStart::standard: the child starts with that descriptor closed.
inline constexpr int kClosedInChild = -2;

struct ChildStart {
  // What the program sees as its arguments, its name first.
  std::vector<std::string> arguments;
  // The file run. Empty: arguments[0], looked up in the folders of PATH (of the environment
  // below) unless it holds a '/', as a shell looks a command up.
  std::string path;
  // NAME=value entries; none: ours.
  std::optional<std::vector<std::string>> environment;
  // Where it runs: this open folder; else this one by path; neither: our own.
  int folderFd = -1;
  std::string folder;
  // Descriptors put on 0, 1 and 2; -1 leaves ours there, kClosedInChild closes it.
  int standard[3] = {-1, -1, -1};
  // Signals that get their default action back even when only ignored (by us, for our own sake).
  std::vector<int> defaults;
  // The child gets SIGTERM when we end (EndWithParent).
  bool endWithParent = true;
  // A process group of its own (a test's child, killed with everything it started).
  bool ownProcessGroup = false;
  // Every descriptor beyond 0, 1 and 2 closed, close-on-exec or not.
  bool closeOthers = false;
  // Called in the parent as soon as the child exists, before it is known whether it became the
  // program, while every signal still waits: a handler that is to end the child must know it.
  void (*noteChild)(int pid) = nullptr;
  // A test's seam: makes the child (fork when unset), so that a failure can be forced.
  int (*makeChild)() = nullptr;
};

struct StartedChild {
  int pid = -1;   // running the program; -1: it did not start (a child that failed is reaped)
  int error = 0;  // the host's error number why not (fork, the folder, a descriptor, exec)
};

StartedChild StartChild(const ChildStart& start);

// How many children StartChild was asked for so far: what a child may change on a device we
// share with it (a line's modes), known from before the last one, is to be read again.
unsigned ChildrenStarted();

// For a child between fork and exec (async-signal-safe): it gets SIGTERM when the process that
// started it ends, however that ends (SIGKILL included), so that no transfer program or
// interpreter runs on, orphaned, on a line whose owner has gone; it ends at once when that has
// happened already.
void EndWithParent(int parentPid);

}  // namespace varlisk::host
