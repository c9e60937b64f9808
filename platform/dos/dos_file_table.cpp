/*
 * Keeps the handle table as a vector indexed by handle, where an empty optional is a free handle.
 * The table itself opens and closes nothing on the host: it records entries, finds free ones and
 * judges sharing.
 */
#include "platform/dos/dos_file_table.h"

namespace varlisk {

namespace {

// Whether one open's sharing mode forbids another open's access. Read-write access counts as both
// reading and writing, so deny-write and deny-read each refuse it.
bool Denies(DosSharing sharing, host::FileAccess access) {
  switch (sharing) {
    case DosSharing::kDenyAll:
      return true;
    case DosSharing::kDenyWrite:
      return access != host::FileAccess::kRead;
    case DosSharing::kDenyRead:
      return access != host::FileAccess::kWrite;
    case DosSharing::kCompatibility:
    case DosSharing::kDenyNone:
      return false;
  }
  return false;
}

}  // namespace

DosFileTable::DosFileTable() : entries_(kDefaultSize) {
  // The program starts with the standard handles open: 0 to 2 are the host's own descriptors,
  // AUX and PRN lead nowhere.
  for (uint16_t handle = 0; handle < kStandardHandles; ++handle) {
    OpenDosFile file;
    file.fd = handle < 3 ? handle : -1;
    file.ownsDescriptor = false;
    file.device = true;
    file.access = handle == 0 ? host::FileAccess::kRead : host::FileAccess::kReadWrite;
    entries_[handle] = file;
  }
}

std::optional<uint16_t> DosFileTable::FreeHandle() const {
  for (uint16_t handle = 0; handle < entries_.size(); ++handle) {
    if (!entries_[handle]) return handle;
  }
  return std::nullopt;
}

bool DosFileTable::Resize(uint16_t entries) {
  // Shrinking from 20 to 10 needs handles 10 to 19 free, and a refusal changes nothing. When
  // growing, the loop has nothing to visit.
  for (size_t handle = entries; handle < entries_.size(); ++handle) {
    if (entries_[handle]) return false;
  }
  entries_.resize(entries);
  return true;
}

bool DosFileTable::SharingConflict(const host::FileIdentity& identity, host::FileAccess access,
                                   DosSharing sharing) const {
  if (!identity.regular) return false;
  for (const auto& entry : entries_) {
    if (!entry || entry->device || entry->lost || !(entry->identity == identity)) continue;
    const bool compatibilityOld = entry->sharing == DosSharing::kCompatibility;
    const bool compatibilityNew = sharing == DosSharing::kCompatibility;
    if (compatibilityOld || compatibilityNew) {
      if (compatibilityOld != compatibilityNew) return true;
      continue;
    }
    // Tested both ways: if the old open writes and denies writing, a new reader that denies
    // writing passes the first test but clashes in the second.
    if (Denies(entry->sharing, access) || Denies(sharing, entry->access)) return true;
  }
  return false;
}

std::vector<uint16_t> DosFileTable::OwningHandles() const {
  std::vector<uint16_t> handles;
  for (uint16_t handle = 0; handle < entries_.size(); ++handle) {
    // Leaves out the standard handles, whose descriptors belong to the host, and devices without a
    // descriptor.
    if (entries_[handle] && entries_[handle]->ownsDescriptor && entries_[handle]->fd >= 0) {
      handles.push_back(handle);
    }
  }
  return handles;
}

}  // namespace varlisk
