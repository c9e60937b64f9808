/*
 * Hands out page storage under handles, each handle being an index into owners_. Storage is made
 * when first needed, then moves between an owner and spare_ instead of being freed.
 * allocatedPages_ has to change with every such move, because freePages is computed from it.
 */
#include "platform/ems/ems_pages.h"

namespace varlisk {

// The order of the tests decides the status: with 200 of 256 pages allocated, asking for 300
// exceeds the total, while 100 only exceeds the 56 free. The lowest unused handle is issued, and
// handle is written only on success.
uint8_t EmsPages::Allocate(uint16_t count, uint16_t& handle) {
  if (count == 0) return ems_status::kZeroPagesRequested;
  if (count > totalPages_) return ems_status::kMoreThanTotalPages;
  if (count > freePages()) return ems_status::kMoreThanFreePages;
  for (uint16_t candidate = 1; candidate < kHandleLimit; ++candidate) {
    Owner& owner = owners_[candidate];
    if (owner.inUse) continue;
    owner.inUse = true;
    owner.pages.clear();
    for (uint16_t i = 0; i < count; ++i) owner.pages.push_back(TakePage());
    allocatedPages_ = static_cast<uint16_t>(allocatedPages_ + count);
    handle = candidate;
    return ems_status::kOk;
  }
  return ems_status::kNoMoreHandles;
}

uint8_t EmsPages::Deallocate(uint16_t handle) {
  if (!InUse(handle)) return ems_status::kInvalidHandle;
  Owner& owner = owners_[handle];
  // Subtracted while the list still has its size; clear() would make it 0.
  allocatedPages_ = static_cast<uint16_t>(allocatedPages_ - owner.pages.size());
  for (std::unique_ptr<Page>& page : owner.pages) spare_.push_back(std::move(page));
  owner.pages.clear();
  owner.inUse = false;
  return ems_status::kOk;
}

std::unique_ptr<EmsPages::Page> EmsPages::TakePage() {
  if (spare_.empty()) return std::make_unique<Page>();
  std::unique_ptr<Page> page = std::move(spare_.back());
  spare_.pop_back();
  // As on a board, a page handed out again still holds what its last owner left.
  return page;
}

// Pages are separate heap objects, so the returned address holds even when the vectors that own
// them grow; the mapped window relies on this.
EmsPages::Page* EmsPages::Find(uint16_t handle, uint16_t logicalPage, uint8_t& status) {
  if (!InUse(handle)) {
    status = ems_status::kInvalidHandle;
    return nullptr;
  }
  Owner& owner = owners_[handle];
  if (logicalPage >= owner.pages.size()) {
    status = ems_status::kLogicalPageOutOfRange;
    return nullptr;
  }
  status = ems_status::kOk;
  return owner.pages[logicalPage].get();
}

const EmsPages::Page* EmsPages::Find(uint16_t handle, uint16_t logicalPage) const {
  if (!InUse(handle) || logicalPage >= owners_[handle].pages.size()) return nullptr;
  return owners_[handle].pages[logicalPage].get();
}

uint16_t EmsPages::handlesInUse() const {
  uint16_t count = 0;
  for (const Owner& owner : owners_) count = static_cast<uint16_t>(count + (owner.inUse ? 1 : 0));
  return count;
}

uint16_t EmsPages::PagesOf(uint16_t handle) const {
  return InUse(handle) ? static_cast<uint16_t>(owners_[handle].pages.size()) : 0;
}

// The range test has to come before the index: owners_ ends at 254, and handles arrive unchecked
// from the program's registers.
bool EmsPages::InUse(uint16_t handle) const {
  return handle > 0 && handle < kHandleLimit && owners_[handle].inUse;
}

}  // namespace varlisk
