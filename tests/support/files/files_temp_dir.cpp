/*
 * Makes a uniquely named folder under the host's temporary directory and does small file
 * operations inside it, removing the whole tree when the object goes. The constructor sets path_,
 * and the members join the names they are given to it. The free functions at the end ask the host
 * about descriptors and file times and use no folder.
 */
#include "tests/support/files/files_temp_dir.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace varlisk::testing {

FilesTempDir::FilesTempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "varlisk-files-XXXXXX").string();
  // mkdtemp writes the chosen letters over the X's in place, so it needs a writable buffer;
  // afterwards pattern holds the real name.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

FilesTempDir::~FilesTempDir() {
  // The error_code form reports a failed removal here instead of throwing out of a destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

void FilesTempDir::MakeFifo(const std::string& name) const {
  if (mkfifo(PathOf(name).c_str(), 0666) != 0) throw std::runtime_error("mkfifo failed");
}

void FilesTempDir::MakeLink(const std::string& name, const std::string& target) const {
  std::filesystem::create_symlink(target, PathOf(name));
}

void FilesTempDir::ReleaseFifo(const std::string& name) const {
  // Read-write opens of a pipe never wait, and count as both ends.
  const int fd = open(PathOf(name).c_str(), O_RDWR | O_NONBLOCK);
  if (fd >= 0) close(fd);
}

void FilesTempDir::Write(const std::string& name, const std::string& bytes) const {
  std::ofstream out(PathOf(name), std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void FilesTempDir::Append(const std::string& name, const std::string& bytes) const {
  std::ofstream out(PathOf(name), std::ios::binary | std::ios::app);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string FilesTempDir::Read(const std::string& name) const {
  std::ifstream in(PathOf(name), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool FilesTempDir::Exists(const std::string& name) const {
  // exists follows symbolic links, so a link whose target is missing counts as absent.
  return std::filesystem::exists(PathOf(name));
}

void FilesTempDir::MakeDirectory(const std::string& name) const {
  std::filesystem::create_directories(PathOf(name));
}

std::vector<std::string> FilesTempDir::Names() const {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(path_)) {
    names.push_back(entry.path().filename().string());
  }
  // A directory iterator gives no fixed order; sorting lets tests compare the whole list.
  std::sort(names.begin(), names.end());
  return names;
}

bool ClosesOnExec(int fd) {
  const int flags = fcntl(fd, F_GETFD);
  // A closed descriptor gives -1, which has every bit set, so the sign is tested before the flag.
  return flags >= 0 && (flags & FD_CLOEXEC) != 0;
}

bool DescriptorOpen(int fd) {
  return fcntl(fd, F_GETFD) >= 0;
}

int64_t ModifiedSeconds(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) < 0) return -1;
  return static_cast<int64_t>(info.st_mtim.tv_sec);
}

}  // namespace varlisk::testing
