#include "tools/jmodem/line_session.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "platform/host/process/child_start.h"
#include "platform/host/terminal/terminal_io.h"
#include "tools/jmodem/far_end_cancel.h"
#include "tools/jmodem/raw_line.h"
#include "tools/jmodem/session_end_watch.h"
#include "tools/jmodem/visible_text.h"
#include "tools/jmodem/zmodem_file_names.h"

namespace varlisk::jmodem {

namespace {

using Clock = std::chrono::steady_clock;
using host::WriteAll;

// Bytes waiting for one side before we stop reading from the other.
constexpr size_t kPendingLimit = 64 * 1024;
// A program asked to end that still runs after this is killed; sooner when a signal ends the
// session, so that we are done before whoever sent it gives up on us (the launcher waits 2 s).
constexpr auto kEndGrace = std::chrono::seconds(2);
constexpr auto kSignalledEndGrace = std::chrono::milliseconds(500);
// What the program wrote last may take this long to leave for the device.
constexpr auto kDrainLimit = std::chrono::seconds(10);
// After a far end that made no progress: its cancel gets this long, nobody waits on the rest.
constexpr auto kDrainLimitWhenQuiet = std::chrono::seconds(1);
// Both sides have said ZFIN: a program still waiting after this waits for an "OO" that is lost.
constexpr auto kAfterBothZfin = std::chrono::milliseconds(500);
// ZMODEM's cancel, the same a refused receive sends.
constexpr std::string_view kCancel = kZmodemCancel;
// A send's bytes count as progress in pieces this large: a sender's retries alone are not.
constexpr size_t kProgressBytes = 1024;

constexpr int kEndingSignals[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP};

int signalPipe[2] = {-1, -1};
// SIGPIPE is ignored for our own sake only (a program that has gone): its program gets it back.
bool pipeIgnoredByUs = false;

void OnEndingSignal(int signal) {
  const int saved = errno;
  const unsigned char number = static_cast<unsigned char>(signal);
  if (signalPipe[1] >= 0) (void)!write(signalPipe[1], &number, 1);
  errno = saved;
}

// Writes what the descriptor takes now; false when it has gone.
bool WriteSome(int fd, std::string& pending) {
  const ssize_t done = write(fd, pending.data(), pending.size());
  if (done > 0) {
    pending.erase(0, static_cast<size_t>(done));
    return true;
  }
  return done < 0 && (errno == EAGAIN || errno == EINTR);
}

void SetNonBlocking(int fd) {
  const int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

int MillisUntil(Clock::time_point when) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(when - Clock::now());
  return left.count() < 0 ? 0 : static_cast<int>(left.count()) + 1;
}

// A test may make the fork fail (VARLISK_JMODEM_FAIL_FORK set), to see that nothing is left open.
int ForkForProgram() {
  if (std::getenv("VARLISK_JMODEM_FAIL_FORK") != nullptr) {
    errno = EAGAIN;
    return -1;
  }
  return fork();
}

}  // namespace

void CatchEndingSignals() {
  if (pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  pipeIgnoredByUs = signal(SIGPIPE, SIG_IGN) != SIG_IGN;
  for (int number : kEndingSignals) {
    struct sigaction found {};
    sigaction(number, nullptr, &found);
    if (found.sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = OnEndingSignal;
    sigemptyset(&action.sa_mask);
    sigaction(number, &action, nullptr);
  }
}

void EndBySignal(int number) {
  signal(number, SIG_DFL);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, number);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
  raise(number);
  _exit(128 + number);
}

SessionEnd RunOverLine(int deviceFd, const TransferProgram& program) {
  SessionEnd end;
  int line[2] = {-1, -1};
  int messages[2] = {-1, -1};
  const auto CloseAll = [&] {
    for (int* pair : {line, messages}) {
      for (int i = 0; i < 2; ++i) {
        if (pair[i] >= 0) close(pair[i]);
        pair[i] = -1;
      }
    }
  };
  // A line that hung up before we came (the call dropped during an earlier line of the batch)
  // ends the session at once, without waiting out a far end that is not there.
  pollfd state{deviceFd, 0, 0};
  if (poll(&state, 1, 0) == 1 && (state.revents & (POLLHUP | POLLERR | POLLNVAL))) {
    end.lineGone = true;
    end.lineError = "hung up";
    return end;
  }
  // A line that is not raw would change the far end's bytes: no session on it.
  RawLine raw(deviceFd);
  if (!raw.error().empty()) {
    end.lineNotRaw = true;
    end.lineError = raw.error();
    return end;
  }
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, line) != 0 ||
      pipe2(messages, O_CLOEXEC) != 0) {
    end.startError = std::strerror(errno);
    CloseAll();
    return end;
  }
  // Our handlers are no part of the transfer program: an ending signal from here on ends it, and
  // no transfer program runs on, orphaned, once we have gone.
  host::ChildStart start;
  start.arguments = program.arguments;
  start.folderFd = program.folderFd;
  start.folder = program.folder;
  start.standard[STDIN_FILENO] = line[1];
  start.standard[STDOUT_FILENO] = line[1];
  start.standard[STDERR_FILENO] = messages[1];
  if (pipeIgnoredByUs) start.defaults.push_back(SIGPIPE);
  start.makeChild = ForkForProgram;
  const host::StartedChild started = host::StartChild(start);
  if (started.pid < 0) {
    end.startError = std::strerror(started.error);
    CloseAll();
    return end;
  }
  const pid_t pid = started.pid;
  close(line[1]);
  close(messages[1]);
  line[1] = messages[1] = -1;

  const int toProgram = line[0];
  SetNonBlocking(toProgram);
  SetNonBlocking(deviceFd);
  std::string forProgram;
  std::string forDevice;
  VisibleStream shown;
  bool programOpen = true;
  bool messagesOpen = true;
  bool deviceOpen = true;
  auto lastProgress = Clock::now();
  auto lastFarByte = Clock::now();
  bool programHungUp = false;
  auto lastDeviceRead = Clock::now();
  uint64_t framesSeen = 0;
  size_t drained = 0;  // sent bytes the line took since the last progress
  uint64_t offersVersion = 0;
  bool offersLost = false;
  // Set once the program has been asked to end: then it is killed at that time.
  std::optional<Clock::time_point> killAt;
  bool killed = false;
  std::optional<Clock::time_point> drainUntil;
  SessionEndWatch farEndDone;
  ZmodemFileNames offered;
  SessionEndWatch programDone;
  std::optional<Clock::time_point> doneAt;
  const auto Stop = [&](bool cancel) {
    const auto grace = end.interruptedBy != 0 ? kSignalledEndGrace : kEndGrace;
    if (killAt) {
      killAt = std::min(*killAt, Clock::now() + grace);
      return;
    }
    kill(pid, SIGTERM);
    killAt = Clock::now() + grace;
    if (cancel) forDevice += kCancel;
  };
  const auto KillWhenDue = [&] {
    if (killAt && !killed && Clock::now() >= *killAt) {
      kill(pid, SIGKILL);
      killed = true;
    }
  };

  // What the program said goes to the line as soon as it is said, not at the next wake.
  const auto SendToDevice = [&] {
    const size_t before = forDevice.size();
    if (!WriteSome(deviceFd, forDevice)) {
      end.lineGone = true;
      end.lineError = std::strerror(errno);
      deviceOpen = false;
    } else if (program.sendingCounts) {
      drained += before - forDevice.size();
      if (drained >= kProgressBytes) {
        drained = 0;
        lastProgress = Clock::now();
      }
    }
  };

  while (programOpen || messagesOpen || (deviceOpen && !forDevice.empty())) {
    const auto now = Clock::now();
    if (!programOpen && !drainUntil) {
      drainUntil = now + (end.silent ? kDrainLimitWhenQuiet : kDrainLimit);
    }
    if (drainUntil && now >= *drainUntil) break;
    KillWhenDue();
    if (!doneAt && farEndDone.seen() && programDone.seen()) doneAt = now + kAfterBothZfin;
    if (doneAt && now >= *doneAt && programOpen && !killAt) {
      end.endedAfterZfin = true;
      Stop(false);
    }
    if (program.offersChanged &&
        (offered.version() != offersVersion || offered.lostTrack() != offersLost)) {
      offersVersion = offered.version();
      offersLost = offered.lostTrack();
      program.offersChanged(offered.offers(), !offersLost);
    }
    if (farEndDone.frames() != framesSeen) {
      framesSeen = farEndDone.frames();
      lastProgress = now;
    }
    if (program.quietLimit.count() > 0 && programOpen && !end.silent &&
        now - lastProgress >= program.quietLimit) {
      end.silent = true;
      Stop(true);
    }

    pollfd polled[4] = {};
    polled[0] = {signalPipe[0], POLLIN, 0};
    polled[1] = {deviceOpen ? deviceFd : -1, 0, 0};
    if (programOpen && forProgram.size() < kPendingLimit) polled[1].events |= POLLIN;
    if (!forDevice.empty()) polled[1].events |= POLLOUT;
    if (polled[1].events == 0) polled[1].fd = -1;
    polled[2] = {programOpen ? toProgram : -1, 0, 0};
    if (forDevice.size() < kPendingLimit) polled[2].events |= POLLIN;
    if (!forProgram.empty()) polled[2].events |= POLLOUT;
    // A program that has ended while the line is behind still has its last words in the
    // socket: they are read once there is room, unless we are ending the session.
    if (programHungUp && polled[2].events == 0 && !killAt) polled[2].fd = -1;
    polled[3] = {messagesOpen ? messages[0] : -1, POLLIN, 0};
    int timeout = 1000;
    if (program.quietLimit.count() > 0 && programOpen && !end.silent) {
      timeout = std::min(timeout, MillisUntil(lastProgress + program.quietLimit));
    }
    if (killAt && !killed) timeout = std::min(timeout, MillisUntil(*killAt));
    if (drainUntil) timeout = std::min(timeout, MillisUntil(*drainUntil));
    if (doneAt && !killAt) timeout = std::min(timeout, MillisUntil(*doneAt));
    const bool readingDevice = (polled[1].events & POLLIN) != 0;
    if (raw.streaming() && readingDevice) {
      timeout = std::min(timeout, MillisUntil(lastDeviceRead + raw.unit()));
    }
    if (poll(polled, 4, timeout) < 0 && errno != EINTR) break;
    // A tail short of a unit is not reported: it is read once a unit has passed.
    if (raw.streaming() && readingDevice && Clock::now() - lastDeviceRead >= raw.unit()) {
      polled[1].revents |= POLLIN;
    }

    if (polled[0].revents & POLLIN) {
      unsigned char number = 0;
      while (read(signalPipe[0], &number, 1) == 1) {
        if (end.interruptedBy == 0) end.interruptedBy = number;
      }
      Stop(programOpen);
    }
    if (polled[1].revents & POLLIN) {
      char bytes[4096];
      const ssize_t got = read(deviceFd, bytes, sizeof bytes);
      lastDeviceRead = Clock::now();
      if (got > 0) {
        const std::string_view piece(bytes, static_cast<size_t>(got));
        const auto arrived = lastDeviceRead;
        forProgram.append(piece);
        farEndDone.Feed(piece);
        if (program.receives) {
          offered.FeedFarEnd(
              piece,
              std::chrono::duration_cast<std::chrono::milliseconds>(arrived - lastFarByte).count());
          shown.KnowNames(offered.names());
        }
        end.bytesFromFarEnd += got;
        lastFarByte = arrived;
        if (programOpen && !WriteSome(toProgram, forProgram)) forProgram.clear();
        // Only a file's data is sure to go on; after anything else the far end may be waiting.
        raw.Expect(program.receives ? offered.BytesSurelyAhead() : 0);
      } else if (got < 0 && errno == EAGAIN) {
        raw.Quiet();
      } else if (got == 0 || errno != EINTR) {
        end.lineGone = true;
        end.lineError = got == 0 ? "end of file" : std::strerror(errno);
        deviceOpen = false;
      }
    } else if (polled[1].revents & (POLLHUP | POLLERR | POLLNVAL)) {
      end.lineGone = true;
      end.lineError = "hung up";
      deviceOpen = false;
    }
    if (deviceOpen && (polled[1].revents & POLLOUT)) SendToDevice();
    if (polled[2].revents & POLLIN) {
      char bytes[4096];
      const ssize_t got = read(toProgram, bytes, sizeof bytes);
      if (got > 0) {
        // After the session has ended, what a program says as it is made to end (a cancel)
        // is for nobody.
        if (deviceOpen && !end.endedAfterZfin) {
          forDevice.append(bytes, static_cast<size_t>(got));
          SendToDevice();
        }
        programDone.Feed(std::string_view(bytes, static_cast<size_t>(got)));
        if (program.receives)
          offered.FeedReceiver(std::string_view(bytes, static_cast<size_t>(got)));
      } else if (got == 0 || (errno != EAGAIN && errno != EINTR)) {
        programOpen = false;
      }
    } else if (polled[2].revents & (POLLHUP | POLLERR)) {
      if ((polled[2].events & POLLIN) || killAt) {
        programOpen = false;
      } else {
        programHungUp = true;
      }
    }
    if (programOpen && (polled[2].revents & POLLOUT) && !WriteSome(toProgram, forProgram)) {
      forProgram.clear();
    }
    if (!deviceOpen) {
      forDevice.clear();
      if (programOpen) Stop(false);
    }
    if (polled[3].revents & (POLLIN | POLLHUP | POLLERR)) {
      char bytes[4096];
      const ssize_t got = read(messages[0], bytes, sizeof bytes);
      if (got > 0) {
        // What it says as it is made to end after the session ("caught signal") is no news.
        if (!end.endedAfterZfin) {
          WriteAll(STDERR_FILENO, shown.Feed(std::string_view(bytes, static_cast<size_t>(got))));
        }
      } else if (got == 0 || errno != EINTR) {
        messagesOpen = false;
      }
    }
  }
  WriteAll(STDERR_FILENO, shown.Finish());
  end.offers = offered.offers();
  end.offersKnown = !offered.lostTrack();
  if (program.offersChanged &&
      (offered.version() != offersVersion || offered.lostTrack() != offersLost)) {
    program.offersChanged(end.offers, end.offersKnown);
  }
  close(toProgram);
  close(messages[0]);

  // The program has closed its side; it ends now, or is made to.
  int status = 0;
  for (;;) {
    const pid_t done = waitpid(pid, &status, killAt ? WNOHANG : 0);
    if (done == pid) break;
    if (done < 0 && errno != EINTR) break;
    if (done == 0) {
      KillWhenDue();
      poll(nullptr, 0, 20);
    }
  }
  if (WIFSIGNALED(status)) {
    end.bySignal = true;
    end.status = WTERMSIG(status);
  } else {
    end.status = WEXITSTATUS(status);
  }
  if (deviceOpen && (end.bySignal || end.interruptedBy != 0) && !end.silent &&
      !end.endedAfterZfin) {
    // A program killed before it could cancel leaves the far end waiting.
    WriteAll(deviceFd, kCancel);
  }
  return end;
}

}  // namespace varlisk::jmodem
