#pragma once
// Tty settings applied in one step and read back: tcsetattr succeeds when any of a request was
// taken, so what the device kept is compared with what was asked, and a failure is a result that
// names the call, its error or the part the device kept of its own. Applying only calls
// tcsetattr and tcgetattr and fills the record: it may run in a signal handler. The words for a
// person come from TtyModesProblem, outside one.

#include <termios.h>

#include <cstdint>
#include <string>

namespace varlisk::host {

enum class TtyModesStep : uint8_t {
  kApplied,          // set, and read back as asked
  kSetRefused,       // tcsetattr failed (error says why)
  kReadBackRefused,  // set, but tcgetattr failed (error says why)
  kNotKept,          // set and read back, but the device kept its own value of `kept`
  kReadRefused,      // tcgetattr failed before a change (a caller's, error says why)
};

enum class TtyModesPart : uint8_t {
  kNone,
  kInputModes,
  kOutputModes,
  kControlModes,
  kLocalModes,
  kControlCharacters,
};

struct TtyModesResult {
  TtyModesStep step = TtyModesStep::kApplied;
  int error = 0;
  TtyModesPart kept = TtyModesPart::kNone;
  bool ok() const { return step == TtyModesStep::kApplied; }
};

// The control flags compared by default: all but the speed and the framing. The speed is
// checked by whoever sets a rate (a device runs the nearest one it can, within a tolerance); the
// framing a pty forces to eight bits without parity, whatever was asked, so a difference there
// says nothing about whether the modes took.
inline constexpr tcflag_t kComparedControlFlags =
    ~static_cast<tcflag_t>(CBAUD | CBAUDEX | CIBAUD | CSIZE | PARENB | PARODD | CMSPAR);

// tcsetattr(fd, when, wanted), again after an interrupting signal, then tcgetattr and the
// comparison of the input, output and local flags, the control flags in comparedControlFlags
// and the control characters (each of the kernel's, not the C library's spare ones). kept, where
// given, receives what was read back (when the step is kApplied or kNotKept). Async-signal-safe.
TtyModesResult ApplyTtyModes(int fd, int when, const termios& wanted,
                             tcflag_t comparedControlFlags = kComparedControlFlags,
                             termios* kept = nullptr);

// Whether setting b where a is in force would change nothing the kernel keeps: every flag (the
// speed's included), the line discipline and each of the kernel's control characters.
// Async-signal-safe.
bool SameTtyModes(const termios& a, const termios& b);

// What ApplyTtyModes calls to set the modes: tcsetattr, unless a test puts a refusing one in its
// place (returns the one it replaced).
using TtySetModesCall = int (*)(int fd, int when, const termios* wanted);
TtySetModesCall ReplaceTtySetModesCall(TtySetModesCall call);

// "tcsetattr: Input/output error", "the device kept its own local modes (echo, line editing,
// signal keys)"; empty when applied.
std::string TtyModesProblem(const TtyModesResult& result);

}  // namespace varlisk::host
