#include "tools/jmodem/user_messages.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>

#include "platform/host/process/outcome_record.h"
#include "platform/host/terminal/terminal_io.h"

namespace varlisk::jmodem {

namespace {

// The question where its answer is read: standard input's own terminal. False when it cannot be
// asked there.
bool AskOnTheInputTerminal(const std::string& question) {
  if (host::WriteAll(STDIN_FILENO, question)) return true;
  const char* terminal = ttyname(STDIN_FILENO);
  if (terminal == nullptr) return false;
  const int fd = open(terminal, O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool asked = host::WriteAll(fd, question);
  close(fd);
  return asked;
}

}  // namespace

void KeepTheRecordToOurselves() {
  host::KeepOutcomeRecordFromChildren();
}

void Say(const std::string& text) {
  host::WriteAll(STDERR_FILENO, "JMODEM: " + text + "\n");
  host::AddOutcome(text);
}

bool SaidBefore(const std::string& text) {
  return host::OutcomeRecorded(text);
}

void LetTheUserRead(int seconds) {
  // A program in the background that reads its terminal is stopped.
  if (!isatty(STDIN_FILENO) || tcgetpgrp(STDIN_FILENO) != getpgrp()) return;
  // Keys typed during the transfer are not the answer to this.
  tcflush(STDIN_FILENO, TCIFLUSH);
  if (!AskOnTheInputTerminal("JMODEM: press Enter to go on (it goes on by itself in " +
                             std::to_string(seconds) + " s)\n")) {
    return;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return;
    pollfd input{STDIN_FILENO, POLLIN, 0};
    const int ready = poll(&input, 1, static_cast<int>(left.count()));
    // A timeout, or a signal: Control-C ends the wait too.
    if (ready <= 0 || !(input.revents & POLLIN)) return;
    char bytes[64];
    const ssize_t got = read(STDIN_FILENO, bytes, sizeof bytes);
    if (got <= 0) return;
    for (ssize_t i = 0; i < got; ++i) {
      if (bytes[i] == '\n' || bytes[i] == '\r') return;
    }
  }
}

}  // namespace varlisk::jmodem
