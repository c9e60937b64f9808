// varlisk-demo-line LOG FAR-FOLDER: the demo's modem line and the far end of the call. It opens
// a pseudo-terminal, prints the name of its slave side (the "serial port" for VARLISK_COM1) and
// keeps every byte that crosses the line in LOG. When the launcher's side starts a ZMODEM send
// ("rz\r"), it runs rz into FAR-FOLDER/inbox; when that side waits to receive (a ZRINIT header),
// it runs sz with the next file of FAR-FOLDER/outbox. Each transfer gets a line in
// FAR-FOLDER/report. It runs until it is terminated.

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "platform/host/process/child_start.h"

namespace {

namespace fs = std::filesystem;

volatile sig_atomic_t stopRequested = 0;
void RequestStop(int) {
  stopRequested = 1;
}

// What a ZMODEM program on the launcher's side says first.
constexpr char kSenderStarts[] = "rz\r";  // sz's prompt for a receiver at the far end
constexpr char kReceiverWaits[] =
    "\x18"
    "B01";  // rz's ZRINIT header, in hex form
// How long a transfer still open when the demo ends may take to end by itself.
constexpr auto kStopGrace = std::chrono::seconds(5);
// Eight CANs abort a ZMODEM session, eight backspaces wipe them from a terminal.
constexpr char kAbort[] = "\x18\x18\x18\x18\x18\x18\x18\x18\b\b\b\b\b\b\b\b";

struct Transfer {
  pid_t pid = -1;
  int toChild = -1;
  int fromChild = -1;
  std::string what;  // for the report
  bool receiving = false;
  long long bytesIn = 0;  // from the launcher's side
  long long bytesOut = 0;
};

std::map<std::string, uintmax_t> FilesIn(const fs::path& folder) {
  std::map<std::string, uintmax_t> files;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error)) {
    if (entry.is_regular_file()) files[entry.path().filename().string()] = entry.file_size();
  }
  return files;
}

void WriteAll(int fd, const char* bytes, size_t count);

// SIGPIPE is ignored for the demo's own sake only: its transfer programs get it back.
bool pipeIgnoredByUs = false;

Transfer Start(const fs::path& folder, const std::vector<std::string>& arguments,
               const fs::path& errors) {
  int in[2];
  int out[2];
  Transfer transfer;
  if (pipe2(in, O_CLOEXEC) != 0) return transfer;
  if (pipe2(out, O_CLOEXEC) != 0) {
    close(in[0]);
    close(in[1]);
    return transfer;
  }
  const int log = open(errors.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  varlisk::host::ChildStart start;
  start.arguments = arguments;
  start.folder = folder.string();
  start.standard[0] = in[0];
  start.standard[1] = out[1];
  if (log >= 0) start.standard[2] = log;
  start.closeOthers = true;
  if (pipeIgnoredByUs) start.defaults.push_back(SIGPIPE);
  const varlisk::host::StartedChild started = varlisk::host::StartChild(start);
  if (started.pid < 0 && log >= 0) {
    const std::string said =
        arguments[0] + ": cannot start: " + std::strerror(started.error) + "\n";
    WriteAll(log, said.data(), said.size());
  }
  if (log >= 0) close(log);
  close(in[0]);
  close(out[1]);
  if (started.pid < 0) {
    close(in[1]);
    close(out[0]);
    return transfer;
  }
  transfer.pid = started.pid;
  transfer.toChild = in[1];
  transfer.fromChild = out[0];
  return transfer;
}

void WriteAll(int fd, const char* bytes, size_t count) {
  while (count > 0) {
    const ssize_t done = write(fd, bytes, count);
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) return;
    bytes += done;
    count -= static_cast<size_t>(done);
  }
}

class FarEnd {
 public:
  FarEnd(int line, std::FILE* log, fs::path folder)
      : line_(line), log_(log), folder_(std::move(folder)) {
    fs::create_directories(folder_ / "inbox");
    fs::create_directories(folder_ / "outbox");
    for (const auto& [name, size] : FilesIn(folder_ / "outbox")) toSend_.push_back(name);
  }

  void Run() {
    // Asked to stop during a transfer, the far end lets it end by itself for a while.
    std::chrono::steady_clock::time_point stopBy{};
    for (;;) {
      if (stopRequested) {
        if (transfer_.pid <= 0) break;
        const auto now = std::chrono::steady_clock::now();
        if (stopBy == std::chrono::steady_clock::time_point{}) stopBy = now + kStopGrace;
        if (now >= stopBy) break;
      }
      std::vector<pollfd> polled = {{line_, POLLIN, 0}};
      if (transfer_.pid > 0) polled.push_back({transfer_.fromChild, POLLIN, 0});
      if (poll(polled.data(), polled.size(), 200) < 0) continue;
      char bytes[4096];
      if (polled[0].revents & POLLIN) {
        const ssize_t got = read(line_, bytes, sizeof bytes);
        if (got > 0) FromLauncher(bytes, static_cast<size_t>(got));
      }
      if (polled.size() > 1 && (polled[1].revents & (POLLIN | POLLHUP))) {
        const ssize_t got = read(transfer_.fromChild, bytes, sizeof bytes);
        if (got > 0) {
          Log(bytes, static_cast<size_t>(got));
          WriteAll(line_, bytes, static_cast<size_t>(got));
          transfer_.bytesOut += got;
        } else {
          Finish(false);
        }
      }
    }
    if (transfer_.pid > 0) Finish(true);
  }

 private:
  void Log(const char* bytes, size_t count) {
    if (log_ == nullptr) return;
    std::fwrite(bytes, 1, count, log_);
    std::fflush(log_);
  }

  void FromLauncher(const char* bytes, size_t count) {
    Log(bytes, count);
    if (transfer_.pid > 0) {
      WriteAll(transfer_.toChild, bytes, count);
      transfer_.bytesIn += static_cast<long long>(count);
      return;
    }
    heard_.append(bytes, count);
    if (const size_t at = heard_.find(kSenderStarts); at != std::string::npos) {
      before_ = FilesIn(folder_ / "inbox");
      transfer_ = Start(folder_ / "inbox", {"rz", "--binary", "--keep-uppercase", "--restricted"},
                        folder_ / "lrzsz.log");
      transfer_.what = "launcher -> far end:";
      transfer_.receiving = true;
      // What followed the prompt (the sender's first header) is rz's.
      const std::string rest = heard_.substr(at + sizeof kSenderStarts - 1);
      WriteAll(transfer_.toChild, rest.data(), rest.size());
      heard_.clear();
    } else if (heard_.find(kReceiverWaits) != std::string::npos) {
      heard_.clear();
      if (toSend_.empty()) {
        WriteAll(line_, kAbort, sizeof kAbort - 1);
        Report("launcher asked for a file: none left in far-end/outbox/");
        return;
      }
      const std::string name = toSend_.front();
      toSend_.erase(toSend_.begin());
      transfer_ = Start(folder_ / "outbox", {"sz", "--binary", "--", name}, folder_ / "lrzsz.log");
      transfer_.what = "far end -> launcher: far-end/outbox/" + name + ", " +
                       std::to_string(fs::file_size(folder_ / "outbox" / name)) + " bytes";
    }
    // Only the start of a header matters; keep the tail that may begin one.
    if (heard_.size() > 16) heard_.erase(0, heard_.size() - 16);
  }

  // The transfer program has ended (its output closed), or the demo ends while it still runs.
  void Finish(bool stopping) {
    close(transfer_.toChild);
    close(transfer_.fromChild);
    if (stopping) kill(transfer_.pid, SIGTERM);
    int status = 0;
    waitpid(transfer_.pid, &status, 0);
    std::string line = transfer_.what;
    if (stopping) line += " (stopped: the demo ended during the transfer)";
    if (transfer_.receiving) {
      std::string arrived;
      for (const auto& [name, size] : FilesIn(folder_ / "inbox")) {
        const auto earlier = before_.find(name);
        if (earlier == before_.end() || earlier->second != size) {
          arrived += " far-end/inbox/" + name + ", " + std::to_string(size) + " bytes";
        }
      }
      line += arrived.empty() ? " nothing arrived" : arrived;
    }
    line += " (line: " + std::to_string(transfer_.bytesIn) + " in, " +
            std::to_string(transfer_.bytesOut) + " out)";
    Report(line);
    transfer_ = Transfer{};
  }

  void Report(const std::string& line) {
    std::ofstream(folder_ / "report", std::ios::app) << line << "\n";
  }

  int line_;
  std::FILE* log_;
  fs::path folder_;
  std::vector<std::string> toSend_;
  std::string heard_;
  Transfer transfer_;
  std::map<std::string, uintmax_t> before_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: varlisk-demo-line LOG FAR-FOLDER\n");
    return 2;
  }
  int master = -1;
  int slave = -1;
  char name[256] = {};
  if (openpty(&master, &slave, name, nullptr, nullptr) != 0) {
    std::perror("varlisk-demo-line: openpty");
    return 1;
  }
  // Raw from the start: bytes that arrive before the launcher sets the line must not echo.
  termios raw{};
  if (tcgetattr(slave, &raw) == 0) {
    cfmakeraw(&raw);
    tcsetattr(slave, TCSANOW, &raw);
  }
  std::printf("%s\n", name);
  std::fflush(stdout);
  std::FILE* log = std::fopen(argv[1], "ab");
  signal(SIGTERM, RequestStop);
  signal(SIGINT, RequestStop);
  signal(SIGHUP, RequestStop);
  pipeIgnoredByUs = signal(SIGPIPE, SIG_IGN) != SIG_IGN;
  // The slave stays open here too, so the line survives the launcher closing and reopening it.
  FarEnd(master, log, argv[2]).Run();
  if (log != nullptr) std::fclose(log);
  close(slave);
  close(master);
  return 0;
}
