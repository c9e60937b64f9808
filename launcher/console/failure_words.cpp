/*
 * Builds the sentence left on the user's terminal after a failure. A module other than the
 * launcher's settles the wording at once; otherwise the site offset picks the sentence, and
 * several of them quote the original message as the reason. Where the interpreter failed to start,
 * its name is read from the environment at that moment.
 */
#include "launcher/console/failure_words.h"

#include <cstdlib>

#include "launcher/console/failure_sites.h"

namespace varlisk {
namespace {

// The dialogues add their run site above the console's own offsets.
constexpr uint16_t kSiteWithinModule = 0x0FFF;

}  // namespace

std::string InterpreterInPlainWords() {
  const char* comspec = std::getenv("COMSPEC");
  // An empty COMSPEC counts as unset, the same test RunCommand applies when it picks the
  // interpreter.
  if (comspec != nullptr && *comspec != '\0') return std::string("COMSPEC=") + comspec;
  return "varlisk-command";
}

std::string FailureInPlainWords(std::string_view message, std::string_view module,
                                uint16_t siteOffset, const std::string& folder) {
  const std::string why(message);
  if (module != kLauncherModule) {
    return "varlisk: " + why + " in " + std::string(module) +
           " while keeping the lines of VARLISK.DAT; a smaller VARLISK.DAT needs less";
  }
  // The mask strips what a dialogue added: 0x1D2A & 0x0FFF gives 0x0D2A, kCommandTooLong. An added
  // value must therefore leave the low 12 bits alone, or the wrong sentence is chosen.
  switch (siteOffset & kSiteWithinModule) {
    case failure_site::kSettingsOpen:
      // Compares the exact wording MessageForDosError gives for kFileNotFound; any other text
      // takes the general sentence below.
      if (why == "File not found") {
        return "varlisk: no VARLISK.DAT in " + folder +
               "; start Varlisk in the folder that holds it, or make one there with varlisk-setup";
      }
      return "varlisk: VARLISK.DAT in " + folder + " cannot be opened (" + why +
             "); make it a plain file you can read";
    case failure_site::kSettingsRead:
      return "varlisk: VARLISK.DAT in " + folder + " cannot be read (" + why + ")";
    case failure_site::kBatchFileOpen:
    case failure_site::kBatchFileWrite:
      return "varlisk: VARGET.BAT in " + folder + " cannot be written (" + why +
             "); nothing was run; make the folder writable or remove the old VARGET.BAT";
    case failure_site::kBatchFileClose:
      return "varlisk: VARGET.BAT in " + folder + " could not be closed (" + why +
             "): the disk did not keep its last line; nothing was run; check the disk and its "
             "free space, then start again";
    case failure_site::kCommandTooLong:
      // The 124 is written out here and has to follow Console::kMaxCommandLength.
      return "varlisk: the JMODEM command line is longer than 124 characters and was not run; "
             "shorten the path in VARLISK.DAT or the file name";
    case failure_site::kInterpreterNoMemory:
    case failure_site::kInterpreterNotStarted:
      return "varlisk: the command interpreter (" + InterpreterInPlainWords() +
             ") could not be started; nothing was run; install varlisk-command beside varlisk "
             "or unset COMSPEC";
    case failure_site::kReadKeyPastEnd:
    case failure_site::kReadLinePastEnd:
      return "varlisk: the input ended before every answer was given; nothing was run";
    default:
      return "varlisk: " + why;
  }
}

}  // namespace varlisk
