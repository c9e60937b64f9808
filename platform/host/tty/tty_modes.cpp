/*
 * Sets terminal modes, reads them back and reports the first group of settings the device did not
 * take. ApplyTtyModes calls the setter through an atomic pointer, then compares the request with
 * what tcgetattr returns; SameTtyModes uses the same comparison on two given settings. The outcome
 * is a plain record without text, and TtyModesProblem builds the message from it later, because
 * building strings is not allowed in a signal handler.
 */
#include "platform/host/tty/tty_modes.h"

#include <errno.h>

#include <array>
#include <atomic>
#include <cstring>

namespace varlisk::host {

namespace {

// The control characters the kernel keeps; the C library's termios has spare room after them
// that it fills itself on every read.
constexpr std::array<int, 17> kKernelControlCharacters{
    VINTR, VQUIT, VERASE, VKILL,    VEOF,     VTIME,   VMIN,   VSWTC, VSTART,
    VSTOP, VSUSP, VEOL,   VREPRINT, VDISCARD, VWERASE, VLNEXT, VEOL2,
};

// Checks the groups in a fixed order and stops at the first difference, so later ones go
// unreported. The line discipline is not looked at here.
TtyModesPart FirstPartNotKept(const termios& wanted, const termios& kept,
                              tcflag_t comparedControlFlags) {
  if (wanted.c_iflag != kept.c_iflag) return TtyModesPart::kInputModes;
  if (wanted.c_oflag != kept.c_oflag) return TtyModesPart::kOutputModes;
  // XOR leaves the bits that differ, and the mask then drops those the caller does not want
  // compared.
  if (((wanted.c_cflag ^ kept.c_cflag) & comparedControlFlags) != 0) {
    return TtyModesPart::kControlModes;
  }
  if (wanted.c_lflag != kept.c_lflag) return TtyModesPart::kLocalModes;
  for (const int index : kKernelControlCharacters) {
    if (wanted.c_cc[index] != kept.c_cc[index]) return TtyModesPart::kControlCharacters;
  }
  return TtyModesPart::kNone;
}

// Read in signal handlers too.
std::atomic<TtySetModesCall> setModesCall{&::tcsetattr};
// An atomic that used a lock could deadlock when a signal handler interrupts its holder.
static_assert(std::atomic<TtySetModesCall>::is_always_lock_free);

const char* PartWords(TtyModesPart part) {
  switch (part) {
    case TtyModesPart::kInputModes:
      return "input modes (flow control, carriage return handling)";
    case TtyModesPart::kOutputModes:
      return "output modes (line end translation)";
    case TtyModesPart::kControlModes:
      return "control modes (modem lines, hardware flow control, hang-up on close)";
    case TtyModesPart::kLocalModes:
      return "local modes (echo, line editing, signal keys)";
    case TtyModesPart::kControlCharacters:
      return "control characters (interrupt, erase, minimum read)";
    case TtyModesPart::kNone:
      break;
  }
  return "modes";
}

}  // namespace

TtyModesResult ApplyTtyModes(int fd, int when, const termios& wanted, tcflag_t comparedControlFlags,
                             termios* kept) {
  TtyModesResult result;
  int set;
  do {
    set = setModesCall.load()(fd, when, &wanted);
  } while (set != 0 && errno == EINTR);
  if (set != 0) {
    result.step = TtyModesStep::kSetRefused;
    result.error = errno;
    return result;
  }
  termios readBack{};
  if (tcgetattr(fd, &readBack) != 0) {
    result.step = TtyModesStep::kReadBackRefused;
    result.error = errno;
    return result;
  }
  // If ECHO was asked off but reads back on, the step becomes kNotKept and the part kLocalModes.
  result.kept = FirstPartNotKept(wanted, readBack, comparedControlFlags);
  if (result.kept != TtyModesPart::kNone) result.step = TtyModesStep::kNotKept;
  // Reached only after a successful read, so on either refusal the caller's termios is left
  // untouched.
  if (kept != nullptr) *kept = readBack;
  return result;
}

bool SameTtyModes(const termios& a, const termios& b) {
  // The full mask compares every control flag, speed and framing included, unlike the default of
  // ApplyTtyModes.
  return a.c_line == b.c_line && a.c_cflag == b.c_cflag &&
         FirstPartNotKept(a, b, ~tcflag_t{0}) == TtyModesPart::kNone;
}

TtySetModesCall ReplaceTtySetModesCall(TtySetModesCall call) {
  // Swaps in one atomic step; the caller needs the returned pointer to put the earlier setter
  // back.
  return setModesCall.exchange(call);
}

std::string TtyModesProblem(const TtyModesResult& result) {
  switch (result.step) {
    case TtyModesStep::kApplied:
      return {};
    case TtyModesStep::kSetRefused:
      return std::string("tcsetattr: ") + std::strerror(result.error);
    case TtyModesStep::kReadBackRefused:
      return std::string("tcgetattr after tcsetattr: ") + std::strerror(result.error);
    case TtyModesStep::kReadRefused:
      return std::string("tcgetattr: ") + std::strerror(result.error);
    case TtyModesStep::kNotKept:
      return std::string("the device kept its own ") + PartWords(result.kept);
  }
  return {};
}

}  // namespace varlisk::host
