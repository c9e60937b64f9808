#pragma once
// The place a receive lands in before anything reaches the download folder: a fresh folder of
// our own inside it (so the move is a rename on the same file system), where rz may write what
// it likes. What passes is moved into the download folder, never over an existing file, without
// run bits; the rest goes with the folder.

#include <optional>
#include <string>
#include <vector>

namespace varlisk::jmodem {

class ReceiveFolder {
 public:
  // Inside downloadFolder; nothing and the host's words in error when it cannot be made.
  static std::optional<ReceiveFolder> Make(const std::string& downloadFolder, std::string& error);
  ReceiveFolder(ReceiveFolder&& other) noexcept;
  ReceiveFolder(const ReceiveFolder&) = delete;
  ReceiveFolder& operator=(const ReceiveFolder&) = delete;
  ReceiveFolder& operator=(ReceiveFolder&&) = delete;
  // Removes the folder with whatever is still in it.
  ~ReceiveFolder();

  const std::string& path() const { return path_; }
  // The names of the plain files in it, in byte order; anything else in it is removed.
  std::vector<std::string> PlainFiles() const;

 private:
  explicit ReceiveFolder(std::string path) : path_(std::move(path)) {}
  std::string path_;
};

enum class MoveResult { kMoved, kExists, kFailed };

// Moves folder/name to target/targetName, atomically and never over an entry that is there, also
// not one that differs only in case; the file gets mode 0644 less the umask. error: the host's
// words for kFailed.
MoveResult MoveIntoPlace(const std::string& from, const std::string& targetFolder,
                         const std::string& targetName, std::string& error);

// Whether targetFolder holds targetName (ignoring case) as a plain file that came after the
// batch file was last written: a receive of this batch put it there.
bool ReceivedSince(const std::string& targetFolder, const std::string& targetName,
                   const std::string& batchFile);

}  // namespace varlisk::jmodem
