#pragma once
// The place a receive lands in before anything reaches the download folder: a fresh folder of
// our own inside it (so the move is a rename on the same file system), holding the folder rz
// writes in as it likes and a record of what arrived whole. Every step on it goes through
// descriptors that follow no link, so another user who may write the download folder cannot
// swap a link in for it. What passes is moved into the download folder, never over an existing
// file, without run bits; the rest goes with the folder, unless something whole could not be
// moved: then the folder stays, for the user to take it from there.

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace varlisk::jmodem {

enum class MoveResult { kMoved, kExists, kFailed };

class ReceiveFolder {
 public:
  // Inside downloadFolder; nothing and the host's words in error when it cannot be made.
  static std::optional<ReceiveFolder> Make(const std::string& downloadFolder, std::string& error);
  // Such folders of ours that an adapter which did not end left in downloadFolder (ours by
  // their name and owner), oldest first.
  static std::vector<ReceiveFolder> LeftBehind(const std::string& downloadFolder);
  ReceiveFolder(ReceiveFolder&& other) noexcept;
  ReceiveFolder(const ReceiveFolder&) = delete;
  ReceiveFolder& operator=(const ReceiveFolder&) = delete;
  ReceiveFolder& operator=(ReceiveFolder&&) = delete;
  // Removes the folder with whatever is still in it, unless it is to stay.
  ~ReceiveFolder();

  // The folder rz writes in: its descriptor, and its host path for the user's words.
  int filesFd() const { return files_; }
  std::string path() const;
  // Whether the folder under its name in the download folder is still the one made.
  bool StillInPlace() const;
  // Whether users other than us may write in the download folder.
  bool OthersMayWrite() const;

  // The names of the plain files rz wrote, in byte order; anything else in it is removed.
  std::vector<std::string> PlainFiles() const;
  std::optional<uint64_t> SizeOf(const std::string& name) const;
  // Moves name to targetName in the download folder, atomically and never over an entry that is
  // there, also not one that differs only in case; the file gets mode 0644 less the umask.
  // error: the host's words for kFailed.
  MoveResult MoveIntoPlace(const std::string& name, const std::string& targetName,
                           std::string& error) const;
  // Removes a file that is not kept.
  void Remove(const std::string& name) const;
  // The folder and what is in it stay where they are.
  void Keep() { keep_ = true; }

  // The record kept beside rz's folder, replaced whole each time.
  bool WriteRecord(const std::string& bytes) const;
  std::string ReadRecord() const;

 private:
  ReceiveFolder(std::string downloadFolder, int download, int own, int files, std::string name,
                dev_t device, ino_t inode);
  std::string downloadFolder_;
  int download_ = -1;  // the download folder
  int own_ = -1;       // our folder in it
  int files_ = -1;     // rz's folder in ours
  std::string name_;   // our folder's name in the download folder
  dev_t device_ = 0;
  ino_t inode_ = 0;
  bool keep_ = false;
};

// Whether targetFolder holds targetName (ignoring case) as a plain file that came after the
// batch file was last written: a receive of this batch put it there.
bool ReceivedSince(const std::string& targetFolder, const std::string& targetName,
                   const std::string& batchFile);

}  // namespace varlisk::jmodem
