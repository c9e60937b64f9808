#pragma once
// The program's handle table: what each DOS file handle stands for on the host, and the
// sharing rules among the program's own handles.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/host/files/host_files.h"

namespace varlisk {

// The sharing mode, bits 4-6 of the open mode byte.
enum class DosSharing : uint8_t {
  kCompatibility = 0,  // any number of compatibility opens; none alongside the other modes
  kDenyAll = 1,
  kDenyWrite = 2,
  kDenyRead = 3,
  kDenyNone = 4,
};

// DOS's file pointer, kept beside the host's so that asking for it, or moving it, costs no host
// call. The host's offset follows at the next transfer. The size is not kept: another program
// may make the file longer at any time.
struct DosFilePointer {
  bool known = false;  // false: the host's offset is the pointer, and has to be asked
  int64_t dos = 0;     // the pointer as DOS reports it
  int64_t host = 0;    // the host descriptor's offset
};

struct OpenDosFile {
  int fd = -1;  // -1: a device that takes every byte and gives none (AUX, PRN)
  host::FileAccess access = host::FileAccess::kReadWrite;
  DosSharing sharing = DosSharing::kCompatibility;
  bool inheritable = true;
  bool ownsDescriptor = true;  // false for the host's standard input, output and error
  bool device = false;         // a character device: no file pointer, no date
  // A close of it failed after the host had let go of the file: DOS keeps the handle until it
  // is closed again, and nothing else can be done with it.
  bool lost = false;
  host::FileIdentity identity;
  // Shared by a handle and its duplicates, as their one DOS file entry is. Null for a handle
  // that child programs inherit: they may move the pointer behind the program's back.
  std::shared_ptr<DosFilePointer> pointer;
};

class DosFileTable {
 public:
  static constexpr uint16_t kDefaultSize = 20;
  static constexpr uint16_t kStandardHandles = 5;  // input, output, error, AUX, PRN

  DosFileTable();

  uint16_t size() const { return static_cast<uint16_t>(entries_.size()); }
  // Every service call starts here.
  OpenDosFile* Find(uint16_t handle) {
    if (handle >= entries_.size() || !entries_[handle]) return nullptr;
    return &*entries_[handle];
  }
  // The lowest free handle, if any.
  std::optional<uint16_t> FreeHandle() const;
  void Put(uint16_t handle, const OpenDosFile& file) { entries_[handle] = file; }
  void Remove(uint16_t handle) { entries_[handle].reset(); }
  // Changes the number of entries; false when an open handle would not fit.
  bool Resize(uint16_t entries);
  // Whether a new open of the file with this access and sharing clashes with one already open.
  bool SharingConflict(const host::FileIdentity& identity, host::FileAccess access,
                       DosSharing sharing) const;
  // Every handle that owns a host descriptor, for closing them all at the end.
  std::vector<uint16_t> OwningHandles() const;

 private:
  std::vector<std::optional<OpenDosFile>> entries_;
};

}  // namespace varlisk
