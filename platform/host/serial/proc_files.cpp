/*
 * Reads files and lists folders with plain system calls; a failure shows only as a shorter or
 * empty result, with no error handed to the caller.
 */
#include "platform/host/serial/proc_files.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace varlisk::host {

std::string WholeFile(const char* path, size_t limit) {
  std::string text;
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return text;
  // /proc gives its files no size: read until the end.
  char buffer[4096];
  while (text.size() < limit) {
    // The request shrinks to what the limit leaves: with a limit of 5000, a full first read of
    // 4096 leaves 904.
    const ssize_t got = read(fd, buffer, std::min(sizeof buffer, limit - text.size()));
    // A signal cut the read short before any byte came, so it is tried again.
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    text.append(buffer, static_cast<size_t>(got));
  }
  close(fd);
  return text;
}

void ForEachFolderEntry(const char* folder, const std::function<bool(const char* name)>& each) {
  DIR* listing = opendir(folder);
  if (listing == nullptr) return;
  while (const dirent* entry = readdir(listing)) {
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    if (!each(entry->d_name)) break;
  }
  closedir(listing);
}

}  // namespace varlisk::host
