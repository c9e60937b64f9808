#pragma once
// A fresh host folder for one test, removed with everything in it at the end, and the few host
// facts that the file tests look at.

#include <cstdint>
#include <string>
#include <vector>

namespace varlisk::testing {

class FilesTempDir {
 public:
  FilesTempDir();
  ~FilesTempDir();
  FilesTempDir(const FilesTempDir&) = delete;
  FilesTempDir& operator=(const FilesTempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string PathOf(const std::string& name) const { return path_ + "/" + name; }

  void Write(const std::string& name, const std::string& bytes) const;
  // As another program would: through a descriptor of its own, at the end of the file.
  void Append(const std::string& name, const std::string& bytes) const;
  std::string Read(const std::string& name) const;
  bool Exists(const std::string& name) const;
  void MakeDirectory(const std::string& name) const;
  // Entries that are not plain files: a named pipe, and a symbolic link to target.
  void MakeFifo(const std::string& name) const;
  void MakeLink(const std::string& name, const std::string& target) const;
  // Lets an open of the pipe that waits for its other end go on.
  void ReleaseFifo(const std::string& name) const;
  // The names in the folder, sorted.
  std::vector<std::string> Names() const;

 private:
  std::string path_;
};

// Whether the host descriptor is closed when the program starts a child.
bool ClosesOnExec(int fd);
// Whether the host descriptor is open.
bool DescriptorOpen(int fd);
// The host file's modification time in seconds since the epoch.
int64_t ModifiedSeconds(const std::string& path);

}  // namespace varlisk::testing
