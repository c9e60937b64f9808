#include "platform/host/process/outcome_record.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

namespace varlisk::host {
namespace {

constexpr char kLineEnd = '\n';
constexpr char kShownForLineEnd = '?';

bool SetCloseOnExec(int fd, bool closeOnExec) {
  const int flags = fcntl(fd, F_GETFD);
  if (flags < 0) return false;
  return fcntl(fd, F_SETFD, closeOnExec ? flags | FD_CLOEXEC : flags & ~FD_CLOEXEC) == 0;
}

// The size of the record, or -1.
off_t SizeOf(int fd) {
  struct stat info {};
  if (fstat(fd, &info) != 0) return -1;
  return info.st_size;
}

bool WriteAllAt(int fd, std::string_view bytes, off_t at) {
  while (!bytes.empty()) {
    const ssize_t done = pwrite(fd, bytes.data(), bytes.size(), at);
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(done));
    at += done;
  }
  return true;
}

// The descriptor the environment names, when it is a plain file open for writing: a number left
// in the environment by something else (a terminal, a pipe) is never written to.
int LentDescriptor() {
  const char* named = std::getenv(kOutcomeRecordVariable);
  if (named == nullptr || *named == '\0') return -1;
  char* end = nullptr;
  errno = 0;
  const long number = std::strtol(named, &end, 10);
  if (errno != 0 || *end != '\0' || number <= STDERR_FILENO || number > 0x7FFFFFFF) return -1;
  const int fd = static_cast<int>(number);
  const int mode = fcntl(fd, F_GETFL);
  if (mode < 0 || (mode & O_ACCMODE) == O_RDONLY) return -1;
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return -1;
  return fd;
}

}  // namespace

OutcomeRecord::OutcomeRecord() = default;

OutcomeRecord::~OutcomeRecord() {
  if (fd_ >= 0) close(fd_);
}

OutcomeRecord::Lent::Lent(OutcomeRecord& record) : record_(record) {
  // Made when first lent: a session that runs nothing never pays for it.
  if (!record_.made()) record_.fd_ = memfd_create("varlisk-outcomes", MFD_CLOEXEC);
  if (const char* before = std::getenv(kOutcomeRecordVariable)) {
    hadVariable_ = true;
    variable_ = before;
  }
  // A number lent to us by whoever started us is not ours to pass on.
  if (record_.made() && SetCloseOnExec(record_.fd_, false)) {
    setenv(kOutcomeRecordVariable, std::to_string(record_.fd_).c_str(), 1);
  } else {
    unsetenv(kOutcomeRecordVariable);
  }
}

OutcomeRecord::Lent::~Lent() {
  if (record_.made()) SetCloseOnExec(record_.fd_, true);
  if (hadVariable_) {
    setenv(kOutcomeRecordVariable, variable_.c_str(), 1);
  } else {
    unsetenv(kOutcomeRecordVariable);
  }
}

OutcomeRecord::Lines OutcomeRecord::TakeNew() {
  Lines taken;
  if (fd_ < 0) return taken;
  const off_t size = SizeOf(fd_);
  if (size <= static_cast<off_t>(taken_)) return taken;
  // A writer keeps to the record's size (and one line end past it, for the mark); anything
  // beyond is not read.
  const size_t wanted = static_cast<size_t>(size) - taken_;
  std::string bytes(std::min(wanted, kOutcomeRecordBytes + 1), '\0');
  ssize_t got;
  do {
    got = pread(fd_, bytes.data(), bytes.size(), static_cast<off_t>(taken_));
  } while (got < 0 && errno == EINTR);
  if (got <= 0) return taken;
  bytes.resize(static_cast<size_t>(got));
  taken_ = static_cast<size_t>(size);
  taken.leftOut = wanted > bytes.size();
  for (size_t start = 0; start < bytes.size();) {
    size_t end = bytes.find(kLineEnd, start);
    if (end == std::string::npos) end = bytes.size();
    if (end == start) {
      taken.leftOut = true;
    } else if (taken.lines.size() == kOutcomeLinesKept) {
      taken.leftOut = true;
      break;
    } else {
      taken.lines.push_back(bytes.substr(start, std::min(end - start, kOutcomeLineBytes)));
    }
    start = end + 1;
  }
  return taken;
}

void KeepOutcomeRecordFromChildren() {
  if (const int fd = LentDescriptor(); fd >= 0) SetCloseOnExec(fd, true);
}

namespace {

// A line as the record keeps it: cut, its line ends shown, one line end after it.
std::string RecordedForm(std::string_view text) {
  std::string line(text.substr(0, kOutcomeLineBytes));
  for (char& c : line) {
    if (c == kLineEnd) c = kShownForLineEnd;
  }
  line += kLineEnd;
  return line;
}

}  // namespace

bool OutcomeRecorded(std::string_view text) {
  const int fd = LentDescriptor();
  if (fd < 0) return false;
  std::string bytes(kOutcomeRecordBytes + 1, '\0');
  ssize_t got;
  do {
    got = pread(fd, bytes.data(), bytes.size(), 0);
  } while (got < 0 && errno == EINTR);
  if (got <= 0) return false;
  bytes.resize(static_cast<size_t>(got));
  const std::string line = RecordedForm(text);
  return bytes.compare(0, line.size(), line) == 0 ||
         bytes.find(kLineEnd + line) != std::string::npos;
}

void AddOutcome(std::string_view text) {
  const int fd = LentDescriptor();
  if (fd < 0) return;
  const std::string line = RecordedForm(text);
  const off_t size = SizeOf(fd);
  if (size < 0) return;
  if (static_cast<size_t>(size) + line.size() <= kOutcomeRecordBytes) {
    WriteAllAt(fd, line, size);
    return;
  }
  // Full: the mark once, an empty line; the last line before it ends the record already.
  char last[2] = {};
  const bool marked = size >= 2 && pread(fd, last, sizeof last, size - 2) == 2 &&
                      last[0] == kLineEnd && last[1] == kLineEnd;
  if (!marked) WriteAllAt(fd, std::string_view(&kLineEnd, 1), size);
}

}  // namespace varlisk::host
