/*
 * Wraps the POSIX file, directory and time calls so that callers see plain values and FileFault in
 * place of errno. Descriptors come from OpenHostFile and DuplicateHostFile, belong to the caller,
 * and go back through CloseHostFile. The functions keep no state between calls; what links them is
 * the descriptor and the file offset the host keeps for it.
 */
#include "platform/host/files/host_files.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstring>

namespace varlisk::host {

namespace {

// Several errno values share one fault: EISDIR and EEXIST both count as access denied, and a name
// too long or a loop of links counts as a bad directory part. A value not listed becomes kOther.
FileFault FaultOf(int error) {
  switch (error) {
    case 0:
      return FileFault::kNone;
    case ENOENT:
      return FileFault::kNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return FileFault::kNotADirectory;
    case EACCES:
    case EPERM:
    case EISDIR:
    case ETXTBSY:
    case EEXIST:
      return FileFault::kAccessDenied;
    case EMFILE:
    case ENFILE:
      return FileFault::kTooManyOpen;
    case EBADF:
      return FileFault::kBadDescriptor;
    case EROFS:
      return FileFault::kReadOnlyDisk;
    case EIO:
      return FileFault::kDeviceError;
    case ENXIO:
    case ENODEV:
#ifdef ENOMEDIUM
    case ENOMEDIUM:
#endif
      return FileFault::kNoMedium;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return FileFault::kNoSpace;
    case EINVAL:
      return FileFault::kInvalid;
    default:
      return FileFault::kOther;
  }
}

// Reads errno at the moment it runs, so it must come straight after the failing call, before
// another call can change errno. The value is T{}, so a failed int holds 0, which is also a
// possible descriptor: check ok() before using it.
template <class T>
FileResult<T> Failed() {
  return FileResult<T>{FaultOf(errno), T{}};
}

// A path that stat cannot reach gives false, which leaves it to open to create the file or report
// the reason. stat follows links, so a link to a pipe counts as a pipe; directories count as other
// than regular too.
bool IsOtherThanRegular(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode);
}

}  // namespace

FileResult<int> OpenHostFile(const std::string& path, const FileOpenOptions& options) {
  // A pipe, a device or a socket is no disk file: opening one could block until a writer
  // comes, or start a device; reading one may never end. Refused before it is opened, and,
  // as the entry may change in between, looked at again once it is.
  if (IsOtherThanRegular(path)) return {FileFault::kAccessDenied, -1};
  // O_NOCTTY keeps a terminal that slips in after the first look from becoming the controlling
  // terminal; O_NONBLOCK keeps a pipe from holding up open.
  int flags = O_NONBLOCK | O_NOCTTY;
  switch (options.access) {
    case FileAccess::kRead:
      flags |= O_RDONLY;
      break;
    case FileAccess::kWrite:
      flags |= O_WRONLY;
      break;
    case FileAccess::kReadWrite:
      flags |= O_RDWR;
      break;
  }
  if (options.create) flags |= O_CREAT;
  if (options.truncate) flags |= O_TRUNC;
  if (!options.inheritable) flags |= O_CLOEXEC;
  // The mode matters only when this open creates the file, and the umask may take more bits away.
  // It governs later opens: a new 0444 file can still be written through the descriptor returned
  // here.
  const mode_t mode = options.readOnly ? 0444 : 0666;
  int fd;
  do {
    fd = open(path.c_str(), flags, mode);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    // Taken before the second look, whose stat may overwrite errno.
    const FileResult<int> failed = Failed<int>();
    // A pipe with no reader, made there since the look above, refuses a non-blocking writer.
    if (IsOtherThanRegular(path)) return {FileFault::kAccessDenied, -1};
    return failed;
  }
  struct stat info {};
  if (fstat(fd, &info) < 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    return {FileFault::kAccessDenied, -1};
  }
  // Plain files never block; the flag is only dropped so that children see the usual state.
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return {FileFault::kNone, fd};
}

FileResult<size_t> ReadHostFile(int fd, uint8_t* data, size_t count) {
  ssize_t got;
  do {
    got = read(fd, data, count);
  } while (got < 0 && errno == EINTR);
  // A count of 0 is no fault: it is how the end of the file shows.
  if (got < 0) return Failed<size_t>();
  return {FileFault::kNone, static_cast<size_t>(got)};
}

FileResult<size_t> WriteHostFile(int fd, const uint8_t* data, size_t count) {
  size_t done = 0;
  while (done < count) {
    // The host may take only a part. If 60 of 100 bytes go out, the next round starts at data + 60
    // and asks for 40.
    const ssize_t put = write(fd, data + done, count - done);
    if (put < 0) {
      // An interrupted write that returns -1 has written nothing, so done still holds.
      if (errno == EINTR) continue;
      return {FaultOf(errno), done};
    }
    // Without progress the loop would never end, so this is reported as a full disk.
    if (put == 0) return {FileFault::kNoSpace, done};
    done += static_cast<size_t>(put);
  }
  return {FileFault::kNone, done};
}

FileResult<int64_t> SeekHostFile(int fd, int64_t offset, SeekOrigin origin) {
  const int whence = origin == SeekOrigin::kStart     ? SEEK_SET
                     : origin == SeekOrigin::kCurrent ? SEEK_CUR
                                                      : SEEK_END;
  // An offset past the end is accepted and leaves the size as it is; one that lands before the
  // start fails with EINVAL and becomes kInvalid.
  const off_t at = lseek(fd, static_cast<off_t>(offset), whence);
  if (at < 0) return Failed<int64_t>();
  return {FileFault::kNone, static_cast<int64_t>(at)};
}

FileResult<bool> TruncateHostFile(int fd, int64_t length) {
  int rc;
  do {
    // A length beyond the present size extends the file with zero bytes; the descriptor's offset
    // does not move in either case.
    rc = ftruncate(fd, static_cast<off_t>(length));
  } while (rc < 0 && errno == EINTR);
  if (rc < 0) return Failed<bool>();
  return {FileFault::kNone, true};
}

FileResult<FileIdentity> IdentifyHostFile(int fd) {
  struct stat info {};
  if (fstat(fd, &info) < 0) return Failed<FileIdentity>();
  return {FileFault::kNone,
          FileIdentity{static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino),
                       S_ISREG(info.st_mode)}};
}

FileResult<int64_t> HostFileSize(int fd) {
  struct stat info {};
  if (fstat(fd, &info) < 0) return Failed<int64_t>();
  return {FileFault::kNone, static_cast<int64_t>(info.st_size)};
}

FileResult<int64_t> HostFileModifiedTime(int fd) {
  struct stat info {};
  if (fstat(fd, &info) < 0) return Failed<int64_t>();
  return {FileFault::kNone, static_cast<int64_t>(info.st_mtim.tv_sec)};
}

FileResult<bool> SetHostFileModifiedTime(int fd, int64_t seconds) {
  timespec times[2]{};
  // Leaves the access time as it is; only the second entry, the modification time, is set, to a
  // whole second.
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_sec = static_cast<time_t>(seconds);
  if (futimens(fd, times) < 0) return Failed<bool>();
  return {FileFault::kNone, true};
}

FileResult<bool> SyncHostFile(int fd) {
  int rc;
  do {
    rc = fsync(fd);
  } while (rc < 0 && errno == EINTR);
  // Terminals and pipes have nothing to put on a disk.
  if (rc < 0 && errno != EINVAL && errno != EROFS) return Failed<bool>();
  return {FileFault::kNone, true};
}

FileResult<int> DuplicateHostFile(int fd, bool inheritable) {
  // The copy shares the file offset and status flags with fd, so a seek on one moves the other.
  // Only the close-on-exec flag is separate.
  const int copy = fcntl(fd, inheritable ? F_DUPFD : F_DUPFD_CLOEXEC, 0);
  if (copy < 0) return Failed<int>();
  return {FileFault::kNone, copy};
}

FileResult<bool> CloseHostFile(int fd) {
  // Linux frees the descriptor even when close is interrupted; trying again could close a
  // descriptor that another open has been given meanwhile.
  if (close(fd) < 0 && errno != EINTR) return Failed<bool>();
  return {FileFault::kNone, true};
}

EntryKind HostEntryKind(const std::string& path) {
  struct stat info {};
  // Every failure of stat counts as missing, including a link that leads nowhere and a folder that
  // may not be searched.
  if (stat(path.c_str(), &info) < 0) return EntryKind::kMissing;
  if (S_ISDIR(info.st_mode)) return EntryKind::kDirectory;
  if (S_ISREG(info.st_mode)) return EntryKind::kFile;
  return EntryKind::kOther;
}

FileResult<std::vector<std::string>> ListHostDirectory(const std::string& path) {
  DIR* dir = opendir(path.c_str());
  if (dir == nullptr) return Failed<std::vector<std::string>>();
  FileResult<std::vector<std::string>> names;
  while (const dirent* entry = readdir(dir)) {
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    // The name is copied because the next readdir may overwrite the entry. The order is the host's
    // own, not sorted.
    names.value.emplace_back(entry->d_name);
  }
  closedir(dir);
  return names;
}

CalendarTime LocalCalendarTime(int64_t seconds) {
  const time_t when = static_cast<time_t>(seconds);
  tm local{};
  localtime_r(&when, &local);
  // tm counts years from 1900 and months from 0, so January 1980 is held as 80 and 0.
  return CalendarTime{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                      local.tm_hour,        local.tm_min,     local.tm_sec};
}

int64_t SecondsFromLocalCalendar(const CalendarTime& time) {
  tm local{};
  local.tm_year = time.year - 1900;
  local.tm_mon = time.month - 1;
  local.tm_mday = time.day;
  local.tm_hour = time.hour;
  local.tm_min = time.minute;
  local.tm_sec = time.second;
  // A negative value lets mktime work out whether summer time applies on that date; 0 would read a
  // summer time of day as standard time.
  local.tm_isdst = -1;
  return static_cast<int64_t>(mktime(&local));
}

int64_t HostWallClockSeconds() {
  return static_cast<int64_t>(time(nullptr));
}

std::string HostCurrentFolder() {
  std::string folder(256, '\0');
  while (getcwd(folder.data(), folder.size()) == nullptr) {
    // Only a buffer too small is worth another try; any other failure leaves no name.
    if (errno != ERANGE || folder.size() >= (1u << 20)) return {};
    folder.resize(folder.size() * 2);
  }
  // Cuts the padding after the terminating zero, so that the string's size is the length of the
  // path.
  folder.resize(std::strlen(folder.c_str()));
  return folder;
}

}  // namespace varlisk::host
