/*
 * Builds a private holding folder inside the download folder, lets files arrive in its inner
 * folder, and hands the good ones on by rename. Make creates and locks the folder, while
 * LeftBehind adopts unlocked ones from earlier runs; both return an object that owns three
 * descriptors and the lock. A caller then lists with PlainFiles, moves with MoveIntoPlace and
 * stores its progress with WriteRecord. The destructor empties and removes the folder unless Keep
 * was called first, so whatever is wanted must be moved or kept before the object dies.
 */
#include "tools/jmodem/receive_folder.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <system_error>
#include <utility>

#include "tools/jmodem/dos_names.h"

namespace varlisk::jmodem {

namespace {

// Hidden, and named for what it is, should one ever be left behind.
constexpr char kFolderPrefix[] = ".JMODEM-receiving-";
constexpr size_t kRandomLength = 6;
constexpr char kFilesName[] = "files";
constexpr char kRecordName[] = "record";
constexpr char kRecordDraftName[] = "record.new";
constexpr int kDirectoryFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// The mask can only be read by setting it, so it is set to zero and put back at once. With a umask
// of 027 the result is 0640, with 022 it is 0644.
mode_t PlainFileMode() {
  const mode_t mask = umask(0);
  umask(mask);
  return 0644 & ~mask;
}

// Strictly: a file changed in the same clock tick as the batch file may be from before it.
bool Later(const timespec& a, const timespec& b) {
  // Seconds decide and nanoseconds only break a tie: 10 s 5 ns is later than 10 s 4 ns, and equal
  // times give false.
  return a.tv_sec != b.tv_sec ? a.tv_sec > b.tv_sec : a.tv_nsec > b.tv_nsec;
}

std::string RandomPart() {
  static constexpr char kLetters[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  unsigned char bytes[kRandomLength] = {};
  if (getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
    const unsigned value = static_cast<unsigned>(getpid()) ^ static_cast<unsigned>(time(nullptr));
    for (size_t i = 0; i < sizeof bytes; ++i) bytes[i] = static_cast<unsigned char>(value >> i);
  }
  std::string part;
  // The array size counts the closing zero byte, hence the minus one, which leaves 62 letters. A
  // byte of 200 gives 200 % 62 = 14, the letter O.
  for (unsigned char byte : bytes) part += kLetters[byte % (sizeof kLetters - 1)];
  return part;
}

// The names in a folder, through a descriptor of its own.
std::vector<std::string> Names(int folder) {
  std::vector<std::string> names;
  // closedir closes the descriptor it was given, so the listing works on a copy and the caller's
  // stays open.
  const int copy = fcntl(folder, F_DUPFD_CLOEXEC, 0);
  if (copy < 0) return names;
  DIR* listing = fdopendir(copy);
  if (listing == nullptr) {
    close(copy);
    return names;
  }
  // A duplicated descriptor shares its read position with the original. Without the rewind, a
  // second listing of the same folder would start where the first one stopped and find nothing.
  rewinddir(listing);
  while (const dirent* entry = readdir(listing)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(listing);
  // readdir promises no order; sorting gives PlainFiles its byte order and makes results
  // repeatable.
  std::sort(names.begin(), names.end());
  return names;
}

// Removes name in folder and, for a folder, all it holds; links are removed, never followed.
void RemoveEntry(int folder, const std::string& name) {
  // Unlinking a folder this way fails with EISDIR on Linux and EPERM under POSIX, so just these
  // two errors lead on to the recursive removal. After any other error the entry is left alone.
  if (unlinkat(folder, name.c_str(), 0) == 0 || (errno != EISDIR && errno != EPERM)) return;
  const int inner = openat(folder, name.c_str(), kDirectoryFlags);
  if (inner < 0) return;
  for (const std::string& entry : Names(inner)) RemoveEntry(inner, entry);
  close(inner);
  // Removing a folder works only once it is empty, so this comes after the loop. If an entry
  // inside could not be removed, the folder stays too.
  unlinkat(folder, name.c_str(), AT_REMOVEDIR);
}

// Ours: a folder of our name pattern that we own, opened without following a link.
int OpenOwnFolder(int download, const std::string& name, struct stat& found) {
  const int own = openat(download, name.c_str(), kDirectoryFlags);
  if (own < 0) return -1;
  // The checks run on the opened descriptor, not on the name, so what was checked is what gets
  // used. Any group or other bit disqualifies: 0700 passes, 0750 does not. On success the caller
  // must close the descriptor.
  if (fstat(own, &found) != 0 || found.st_uid != geteuid() || (found.st_mode & 0077) != 0) {
    close(own);
    return -1;
  }
  return own;
}

// For the user's words: where a file that stays can be found from anywhere.
std::string Absolute(const std::string& folder) {
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(folder, error);
  return error ? folder : absolute.lexically_normal().string();
}

}  // namespace

// Takes over the three descriptors, which the destructor closes. Device and inode must be those of
// own, since StillInPlace compares against them.
ReceiveFolder::ReceiveFolder(std::string downloadFolder, int download, int own, int files,
                             std::string name, dev_t device, ino_t inode)
    : downloadFolder_(std::move(downloadFolder)),
      download_(download),
      own_(own),
      files_(files),
      name_(std::move(name)),
      device_(device),
      inode_(inode) {}

std::optional<ReceiveFolder> ReceiveFolder::Make(const std::string& downloadFolder,
                                                 std::string& error) {
  // The download folder is the user's choice, links and all; below it nothing is followed.
  const int download = open(downloadFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (download < 0) {
    error = std::strerror(errno);
    return std::nullopt;
  }
  // Another round is taken only when the random name exists already; any other failure of mkdirat
  // ends the loop.
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string name = kFolderPrefix + RandomPart();
    // Mode 0700 is needed for OpenOwnFolder to accept the folder just below.
    if (mkdirat(download, name.c_str(), 0700) != 0) {
      if (errno == EEXIST) continue;
      break;
    }
    struct stat found {};
    const int own = OpenOwnFolder(download, name, found);
    if (own < 0) break;
    // Held while we use it: a later start leaves a folder alone that a running receive holds.
    if (flock(own, LOCK_EX | LOCK_NB) == 0 && mkdirat(own, kFilesName, 0700) == 0) {
      const int files = openat(own, kFilesName, kDirectoryFlags);
      if (files >= 0) {
        // The download descriptor passes to the object here, so this path does not close it.
        return ReceiveFolder(Absolute(downloadFolder), download, own, files, name, found.st_dev,
                             found.st_ino);
      }
    }
    // Saved before the cleanup, whose own calls may change errno. The inner folder goes first
    // because the outer one must be empty to be removed.
    error = std::strerror(errno);
    RemoveEntry(own, kFilesName);
    close(own);
    unlinkat(download, name.c_str(), AT_REMOVEDIR);
    close(download);
    return std::nullopt;
  }
  error = std::strerror(errno);
  close(download);
  return std::nullopt;
}

std::vector<ReceiveFolder> ReceiveFolder::LeftBehind(const std::string& downloadFolder) {
  std::vector<ReceiveFolder> found;
  const int download = open(downloadFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (download < 0) return found;
  std::vector<std::pair<timespec, std::string>> candidates;
  for (const std::string& name : Names(download)) {
    // The name must start with the prefix and have exactly the length Make gives it: 18 characters
    // of prefix and 6 random ones, 24 in all.
    if (name.rfind(kFolderPrefix, 0) != 0 ||
        name.size() != sizeof kFolderPrefix - 1 + kRandomLength) {
      continue;
    }
    struct stat entry {};
    if (fstatat(download, name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISDIR(entry.st_mode) || entry.st_uid != geteuid()) {
      continue;
    }
    candidates.emplace_back(entry.st_mtim, name);
  }
  // The time is the folder's last modification, which moves when an entry is added or renamed in
  // it, as WriteRecord does. The order is therefore by last activity, not by creation.
  std::sort(candidates.begin(), candidates.end(), [](const auto& a, const auto& b) {
    return a.first.tv_sec != b.first.tv_sec ? a.first.tv_sec < b.first.tv_sec
                                            : a.first.tv_nsec < b.first.tv_nsec;
  });
  for (const auto& [when, name] : candidates) {
    struct stat own {};
    const int ownFd = OpenOwnFolder(download, name, own);
    if (ownFd < 0) continue;
    // A failed lock means that a running receive holds the folder. The kernel drops the lock when
    // its holder's descriptor closes, also after a kill, so an abandoned folder can be locked. The
    // lock then stays with the returned object.
    if (flock(ownFd, LOCK_EX | LOCK_NB) != 0) {
      close(ownFd);
      continue;
    }
    // This may be -1 when the inner folder is gone. The object is still returned: PlainFiles then
    // gives an empty list, and the destructor can clear the rest.
    const int files = openat(ownFd, kFilesName, kDirectoryFlags);
    // Each object closes its own download descriptor, so each needs a separate copy.
    const int downloadCopy = fcntl(download, F_DUPFD_CLOEXEC, 0);
    found.push_back(ReceiveFolder(Absolute(downloadFolder), downloadCopy, ownFd, files, name,
                                  own.st_dev, own.st_ino));
  }
  close(download);
  return found;
}

// The source is left with -1 in all three descriptors, so its destructor neither deletes nor
// closes anything. Without that, moving an object into the vector would wipe the folder it stands
// for.
ReceiveFolder::ReceiveFolder(ReceiveFolder&& other) noexcept
    : downloadFolder_(std::move(other.downloadFolder_)),
      download_(std::exchange(other.download_, -1)),
      own_(std::exchange(other.own_, -1)),
      files_(std::exchange(other.files_, -1)),
      name_(std::move(other.name_)),
      device_(other.device_),
      inode_(other.inode_),
      keep_(other.keep_) {}

ReceiveFolder::~ReceiveFolder() {
  // The contents go through own_, which still means our folder even if its name now leads
  // elsewhere. The descriptors close last, so the lock is held until the removal is over.
  if (own_ >= 0 && !keep_) {
    for (const std::string& name : Names(own_)) RemoveEntry(own_, name);
    // Only the folder we made: one put in its place under its name stays as it is.
    if (StillInPlace()) unlinkat(download_, name_.c_str(), AT_REMOVEDIR);
  }
  for (int fd : {files_, own_, download_}) {
    if (fd >= 0) close(fd);
  }
}

std::string ReceiveFolder::path() const {
  return JoinHostPath(JoinHostPath(downloadFolder_, name_), kFilesName);
}

// Compares what the name leads to now, without following a link, with the identity noted when the
// folder was opened. The open descriptor keeps the inode number from being reused, so a match
// cannot be a newer folder.
bool ReceiveFolder::StillInPlace() const {
  struct stat now {};
  struct stat opened {};
  return fstatat(download_, name_.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
         fstat(own_, &opened) == 0 && now.st_dev == device_ && now.st_ino == inode_ &&
         opened.st_dev == device_ && opened.st_ino == inode_;
}

bool ReceiveFolder::OthersMayWrite() const {
  struct stat found {};
  if (fstat(download_, &found) != 0) return false;
  // Group write counts only when the group is not our effective one: mode 0775 gives false for our
  // own group and true for another, while 0777 gives true either way.
  return (found.st_mode & S_IWOTH) != 0 ||
         ((found.st_mode & S_IWGRP) != 0 && found.st_gid != getegid());
}

std::vector<std::string> ReceiveFolder::PlainFiles() const {
  std::vector<std::string> names;
  if (files_ < 0) return names;
  for (const std::string& name : Names(files_)) {
    struct stat found {};
    // A link count above one means the file has another name somewhere, so it is treated like a
    // link or folder and removed. Names has finished its list by now, so removing does not disturb
    // the loop.
    if (fstatat(files_, name.c_str(), &found, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(found.st_mode) &&
        found.st_nlink == 1) {
      names.push_back(name);
    } else {
      RemoveEntry(files_, name);
    }
  }
  return names;
}

std::optional<uint64_t> ReceiveFolder::SizeOf(const std::string& name) const {
  struct stat found {};
  if (fstatat(files_, name.c_str(), &found, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(found.st_mode)) {
    return std::nullopt;
  }
  return static_cast<uint64_t>(found.st_size);
}

MoveResult ReceiveFolder::MoveIntoPlace(const std::string& name, const std::string& targetName,
                                        std::string& error) const {
  // The rename below guards only the exact spelling; this look catches an entry that differs in
  // case, such as game.zip for GAME.ZIP.
  if (FindEntry(downloadFolder_, targetName)) return MoveResult::kExists;
  // Without O_NONBLOCK, opening a named pipe for reading would wait until a writer came.
  const int file = openat(files_, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  struct stat found {};
  if (file < 0 || fstat(file, &found) != 0 || !S_ISREG(found.st_mode)) {
    error = file < 0 ? std::strerror(errno) : "not a plain file";
    if (file >= 0) close(file);
    return MoveResult::kFailed;
  }
  // The mode is set before the move, so the file never shows in the download folder with the bits
  // it arrived with. errno is copied because close may overwrite it.
  const bool modeSet = fchmod(file, PlainFileMode()) == 0;
  const int modeError = errno;
  close(file);
  if (!modeSet) {
    error = std::strerror(modeError);
    return MoveResult::kFailed;
  }
  if (renameat2(files_, name.c_str(), download_, targetName.c_str(), RENAME_NOREPLACE) == 0) {
    return MoveResult::kMoved;
  }
  if (errno == EEXIST) return MoveResult::kExists;
  // EINVAL and ENOSYS say that the file system or kernel lacks this kind of rename; only then is
  // the link tried.
  if (errno != EINVAL && errno != ENOSYS) {
    error = std::strerror(errno);
    return MoveResult::kFailed;
  }
  // A file system without the no-replace rename: a hard link fails on an existing name too.
  if (linkat(files_, name.c_str(), download_, targetName.c_str(), 0) != 0) {
    if (errno == EEXIST) return MoveResult::kExists;
    error = std::strerror(errno);
    return MoveResult::kFailed;
  }
  // The file has both names for a moment. It is already in place, so a failure to drop the old
  // name does not change the result.
  unlinkat(files_, name.c_str(), 0);
  return MoveResult::kMoved;
}

void ReceiveFolder::Remove(const std::string& name) const {
  RemoveEntry(files_, name);
}

bool ReceiveFolder::WriteRecord(const std::string& bytes) const {
  const int draft =
      openat(own_, kRecordDraftName, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (draft < 0) return false;
  bool written = true;
  // write may take fewer bytes than asked: if 4096 of 5000 are taken, the next round offers the
  // remaining 904. An interrupted call is simply repeated.
  for (size_t at = 0; written && at < bytes.size();) {
    const ssize_t done = write(draft, bytes.data() + at, bytes.size() - at);
    if (done > 0) {
      at += static_cast<size_t>(done);
    } else if (done < 0 && errno != EINTR) {
      written = false;
    }
  }
  // Whole before it replaces the last one: a record half written is no record. It outlives a
  // kill of ours in the kernel's cache; rz syncs none of the files it records either.
  close(draft);
  return written && renameat(own_, kRecordDraftName, own_, kRecordName) == 0;
}

std::string ReceiveFolder::ReadRecord() const {
  std::string bytes;
  const int record = openat(own_, kRecordName, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (record < 0) return bytes;
  char buffer[4096];
  ssize_t got = 0;
  while ((got = read(record, buffer, sizeof buffer)) > 0) {
    bytes.append(buffer, static_cast<size_t>(got));
    // Reading stops once more than 16 MiB have been gathered, which bounds the memory a huge file
    // could take. A missing record gives an empty string.
    if (bytes.size() > (1u << 24)) break;
  }
  close(record);
  return bytes;
}

bool ReceivedSince(const std::string& targetFolder, const std::string& targetName,
                   const std::string& batchFile) {
  // The entry is looked up ignoring case, and its spelling on disk is used from here on. A missing
  // entry, a link or an unreadable batch file all give false.
  const std::optional<std::string> entry = FindEntry(targetFolder, targetName);
  if (!entry) return false;
  struct stat file {};
  struct stat batch {};
  if (lstat(JoinHostPath(targetFolder, *entry).c_str(), &file) != 0 || !S_ISREG(file.st_mode)) {
    return false;
  }
  if (stat(batchFile.c_str(), &batch) != 0) return false;
  // Moving a file into place changes its inode's change time; nobody can set that time back.
  return Later(file.st_ctim, batch.st_mtim);
}

}  // namespace varlisk::jmodem
