// RunCommand: the command interpreter as a child program, and the terminal around it.

#include <cstdlib>

#include "launcher/console/command_notes.h"
#include "launcher/console/console.h"
#include "launcher/console/failure_sites.h"
#include "platform/dos/program_heap.h"

namespace varlisk {

void Console::RunCommand(const Text& commandLine, uint16_t callerSite) {
  if (commandLine.size() > kMaxCommandLength) {
    FailInLauncher("Illegal function call",
                   static_cast<uint16_t>(failure_site::kCommandTooLong + callerSite));
  }
  const char* comspec = std::getenv("COMSPEC");
  const Text interpreter = comspec && *comspec ? Text(comspec) : Text(DosExec::kDefaultInterpreter);
  // DOS needs free memory for the child: the heap hands all it holds back and takes it again
  // afterwards, as a compiled program's runtime does around a child.
  machine_.ResizeHeap(-static_cast<int32_t>(machine_.heap.HeapBytes()));
  DosResult<uint16_t> result;
  {
    const host::OutcomeRecord::Lent lent(outcomes_);
    result = dosExec_.Execute(interpreter, {"/C", commandLine});
  }
  machine_.ResizeHeap(ProgramHeap::kAll);
  pendingWrap_ = false;
  if (result.ok()) {
    for (std::string& note : CommandNotes(commandLine, result.value, outcomes_.TakeNew())) {
      NoteAfterExit(std::move(note));
    }
  }
  if (result.error == dos_error::kNotEnoughMemory) {
    FailInLauncher("Out of memory",
                   static_cast<uint16_t>(failure_site::kInterpreterNoMemory + callerSite));
  }
  if (!result.ok())
    FailInLauncher("Illegal function call",
                   static_cast<uint16_t>(failure_site::kInterpreterNotStarted + callerSite));
}

void Console::BeforeChild() {
  // The child starts on the screen as it stands, with the cursor where ours is.
  bios_.video.SetCursorVisible(true);
  bios_.video.Present();
  session_.HandOver();
}

void Console::AfterChild() {
  session_.TakeBack();
  bios_.video.SetCursorVisible(false);
}

}  // namespace varlisk
