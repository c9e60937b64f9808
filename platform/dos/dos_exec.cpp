#include "platform/dos/dos_exec.h"

#include "platform/host/files/dos_name_lookup.h"
#include "platform/host/files/host_names.h"
#include "platform/host/process/executable.h"
#include "platform/host/process/process.h"

namespace varlisk {

namespace {

uint16_t DosErrorOf(host::StartFailure failure) {
  switch (failure) {
    case host::StartFailure::kNone:
      return 0;
    case host::StartFailure::kNotFound:
      return dos_error::kFileNotFound;
    case host::StartFailure::kPathNotFound:
      return dos_error::kPathNotFound;
    case host::StartFailure::kAccessDenied:
      return dos_error::kAccessDenied;
    case host::StartFailure::kNoMemory:
      return dos_error::kNotEnoughMemory;
    case host::StartFailure::kTooBig:
      return dos_error::kBadEnvironment;
    case host::StartFailure::kBadFormat:
      return dos_error::kBadFormat;
    case host::StartFailure::kOther:
      break;
  }
  return dos_error::kInvalidFunction;
}

// Gives the terminal to the child for as long as this lives.
class HandedOver {
 public:
  explicit HandedOver(ChildHandover* handover) : handover_(handover) {
    if (handover_) handover_->BeforeChild();
  }
  ~HandedOver() {
    if (handover_) handover_->AfterChild();
  }
  HandedOver(const HandedOver&) = delete;
  HandedOver& operator=(const HandedOver&) = delete;

 private:
  ChildHandover* handover_;
};

// 4Dh's termination types.
constexpr uint16_t kEndedNormally = 0x0000;
constexpr uint16_t kEndedByBreak = 0x0100;

}  // namespace

DosExec::DosExec(Machine& machine, const DosExecSettings& settings)
    : machine_(machine), settings_(settings) {}

std::string DosExec::HostPathOf(const Text& program) const {
  if (!host::SameIgnoringCase(program, kDefaultInterpreter)) return host::HostName(program);
  const std::string folder = settings_.interpreterFolder.empty() ? host::RunningExecutableFolder()
                                                                 : settings_.interpreterFolder;
  const std::string beside = folder + "/" + kInterpreterProgram;
  if (host::ProbeProgram(beside) == host::StartFailure::kNone) return beside;
  // A copied launcher, or one installed apart from its companion, finds it where the user's
  // programs are; with neither, starting the one beside fails as DOS would report it.
  std::string onPath = host::ProgramOnPath(kInterpreterProgram);
  return onPath.empty() ? beside : onPath;
}

DosResult<uint16_t> DosExec::Execute(const Text& program, const std::vector<Text>& arguments) {
  const std::string path = HostPathOf(program);
  // DOS opens the program file before it looks for memory, so a missing program reports 2.
  if (const host::StartFailure probe = host::ProbeProgram(path);
      probe != host::StartFailure::kNone) {
    return {DosErrorOf(probe), 0};
  }
  if (machine_.dosMemory.LargestFreeBlock() < settings_.childParagraphs) {
    return {dos_error::kNotEnoughMemory, 0};
  }

  host::ChildEnd end;
  {
    HandedOver handedOver(handover_);
    host::ChildProcess child;
    // The child reads its arguments as host names, in the host's encoding.
    std::vector<std::string> hostArguments;
    hostArguments.reserve(arguments.size());
    for (const Text& argument : arguments) hostArguments.push_back(host::HostName(argument));
    if (const host::StartFailure failure = child.Start(path, hostArguments);
        failure != host::StartFailure::kNone) {
      return {DosErrorOf(failure), 0};
    }
    end = child.Wait();
  }
  lastExitCode_ =
      end.bySignal ? kEndedByBreak : static_cast<uint16_t>(kEndedNormally | (end.status & 0xFF));
  return {0, lastExitCode_};
}

}  // namespace varlisk
