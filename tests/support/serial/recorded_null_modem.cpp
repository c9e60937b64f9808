/*
 * Runs socat between two linked pseudo-terminals and has it copy each direction to a file: -r what
 * goes from the first address to the second, -R the reverse. The local end must stay first, or the
 * records would swap.
 */
#include "tests/support/serial/recorded_null_modem.h"

#include "tests/support/terminal/tmux_pane.h"

namespace varlisk::testing {

namespace fs = std::filesystem;

RecordedNullModem::RecordedNullModem(const fs::path& folder)
    : local_(folder / "com1"),
      far_(folder / "far-end"),
      toFar_(folder / "line-to-far"),
      toLocal_(folder / "line-to-local"),
      socat_({.arguments = {"socat", "-r", toFar_.string(), "-R", toLocal_.string(),
                            "pty,raw,echo=0,link=" + local_.string(),
                            "pty,raw,echo=0,link=" + far_.string()}}) {
  // socat makes the links after it has started, so the ends are usable only when both exist.
  ok_ = WaitFor(10, [&] { return fs::exists(local_) && fs::exists(far_); });
}

std::string RecordedNullModem::ToFar() const {
  return ReadWholeFile(toFar_);
}

std::string RecordedNullModem::ToLocal() const {
  return ReadWholeFile(toLocal_);
}

}  // namespace varlisk::testing
