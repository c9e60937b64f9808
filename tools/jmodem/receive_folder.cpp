#include "tools/jmodem/receive_folder.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "tools/jmodem/dos_names.h"

namespace varlisk::jmodem {

namespace {

namespace fs = std::filesystem;

// Hidden, and named for what it is, should one ever be left behind.
constexpr char kFolderPattern[] = ".JMODEM-receiving-XXXXXX";

mode_t PlainFileMode() {
  const mode_t mask = umask(0);
  umask(mask);
  return 0644 & ~mask;
}

// Strictly: a file changed in the same clock tick as the batch file may be from before it.
bool Later(const timespec& a, const timespec& b) {
  return a.tv_sec != b.tv_sec ? a.tv_sec > b.tv_sec : a.tv_nsec > b.tv_nsec;
}

}  // namespace

std::optional<ReceiveFolder> ReceiveFolder::Make(const std::string& downloadFolder,
                                                 std::string& error) {
  std::string pattern = JoinHostPath(downloadFolder, kFolderPattern);
  if (mkdtemp(pattern.data()) == nullptr) {
    error = std::strerror(errno);
    return std::nullopt;
  }
  return ReceiveFolder(pattern);
}

ReceiveFolder::ReceiveFolder(ReceiveFolder&& other) noexcept : path_(std::move(other.path_)) {
  other.path_.clear();
}

ReceiveFolder::~ReceiveFolder() {
  if (path_.empty()) return;
  std::error_code error;
  fs::remove_all(path_, error);
}

std::vector<std::string> ReceiveFolder::PlainFiles() const {
  std::vector<std::string> names;
  std::error_code error;
  for (fs::directory_iterator entries(path_, error); !error && entries != fs::directory_iterator();
       entries.increment(error)) {
    const std::string name = entries->path().filename().string();
    struct stat found {};
    const std::string path = JoinHostPath(path_, name);
    if (lstat(path.c_str(), &found) == 0 && S_ISREG(found.st_mode) && found.st_nlink == 1) {
      names.push_back(name);
    } else {
      std::error_code ignored;
      fs::remove_all(path, ignored);
    }
  }
  std::sort(names.begin(), names.end());
  return names;
}

MoveResult MoveIntoPlace(const std::string& from, const std::string& targetFolder,
                         const std::string& targetName, std::string& error) {
  if (FindEntry(targetFolder, targetName)) return MoveResult::kExists;
  if (chmod(from.c_str(), PlainFileMode()) != 0) {
    error = std::strerror(errno);
    return MoveResult::kFailed;
  }
  const std::string target = JoinHostPath(targetFolder, targetName);
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) {
    return MoveResult::kMoved;
  }
  if (errno == EEXIST) return MoveResult::kExists;
  if (errno != EINVAL && errno != ENOSYS) {
    error = std::strerror(errno);
    return MoveResult::kFailed;
  }
  // A file system without the no-replace rename: a hard link fails on an existing name too.
  if (link(from.c_str(), target.c_str()) != 0) {
    if (errno == EEXIST) return MoveResult::kExists;
    error = std::strerror(errno);
    return MoveResult::kFailed;
  }
  unlink(from.c_str());
  return MoveResult::kMoved;
}

bool ReceivedSince(const std::string& targetFolder, const std::string& targetName,
                   const std::string& batchFile) {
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
