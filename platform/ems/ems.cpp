/*
 * Answers expanded-memory calls for the emulated program: Serve picks a service by the function in
 * AH and returns its status there. Handles and page storage live in pages_, while mapped_ records
 * which page each window bank shows. Mapping points a bank straight at storage in pages_, so a
 * bank has to be unmapped before its page is given up or pages_ is destroyed.
 */
#include "platform/ems/ems.h"

#include <stdexcept>

namespace varlisk {

namespace {
// A far pointer of all ones ends the chain of device drivers.
constexpr FarPtr kEndOfDriverChain{0xFFFF, 0xFFFF};
}  // namespace

ExpandedMemoryManager::ExpandedMemoryManager(PcHardware& machine, const EmsSettings& settings)
    : machine_(machine), settings_(settings), pages_(settings.freePages) {
  if (!settings_.present) return;
  // Segment 0xE000 starts at 0xE0000, a multiple of 0x4000, and its four banks end at 0xEFFFF. The
  // check comes before anything is installed because the destructor does not run after a throwing
  // constructor.
  if ((uint32_t{settings_.pageFrameSegment} << 4) % Memory::kBankSize != 0 ||
      uint32_t{settings_.pageFrameSegment} * 16 + kPhysicalPages * Memory::kBankSize >
          Memory::kSize) {
    throw std::invalid_argument("the page frame must be four whole 16 KiB banks");
  }
  WriteDeviceHeader();
  entry_ = FarPtr{kEntryOffset, settings_.driverSegment};
  machine_.handlers.RegisterAt(entry_, [this](Registers& registers) { Serve(registers); });
  // Read before the vector is overwritten, since the destructor needs the old value.
  previousVector_ = machine_.DosGetVector(kVector);
  machine_.DosSetVector(kVector, entry_);
}

ExpandedMemoryManager::~ExpandedMemoryManager() {
  if (!settings_.present) return;
  for (uint8_t physical = 0; physical < kPhysicalPages; ++physical) Unmap(physical);
  // The vector is put back only while it still names this entry; one that was changed since is
  // left alone.
  if (machine_.DosGetVector(kVector) == entry_) machine_.DosSetVector(kVector, previousVector_);
  machine_.handlers.Unregister(entry_);
}

void ExpandedMemoryManager::WriteDeviceHeader() {
  Memory& memory = machine_.memory;
  // With segment 0x0C00 the header starts at 0xC000 and the name fills 0xC00A to 0xC011, well
  // below the entry at 0xC040.
  const uint32_t header = uint32_t{settings_.driverSegment} << 4;
  memory.WriteFarPtr(header, kEndOfDriverChain);
  memory.Write16(header + 4, kHeaderAttributes);
  // Strategy and interrupt routines: the manager is reached through interrupt 67h only.
  memory.Write16(header + 6, kEntryOffset);
  memory.Write16(header + 8, kEntryOffset);
  memory.WriteBytes(header + kHeaderNameOffset, kDeviceName);
}

void ExpandedMemoryManager::Serve(Registers& registers) {
  const uint8_t function = registers.ah();
  // Counted before the dispatch, so unknown functions count too; calls_ has a place for each value
  // of AH.
  ++calls_[function];
  ++callCount_;
  switch (function) {
    case kGetStatus:
      registers.set_ah(GetStatus());
      return;
    case kGetPageFrame:
      registers.bx = PageFrameSegment();
      registers.set_ah(settings_.faults.pageFrameStatus);
      return;
    case kAllocatePages: {
      uint16_t handle = 0;
      const uint8_t status = AllocatePages(registers.bx, handle);
      // DX changes only on success; a failed allocation leaves the caller's value.
      if (status == ems_status::kOk) registers.dx = handle;
      registers.set_ah(status);
      return;
    }
    case kMapHandlePage:
      registers.set_ah(MapHandlePage(registers.al(), registers.bx, registers.dx));
      return;
    case kDeallocatePages:
      registers.set_ah(DeallocatePages(registers.dx));
      return;
    default:
      registers.set_ah(ems_status::kUndefinedFunction);
      return;
  }
}

uint8_t ExpandedMemoryManager::AllocatePages(uint16_t count, uint16_t& handle) {
  return pages_.Allocate(count, handle);
}

uint8_t ExpandedMemoryManager::MapHandlePage(uint8_t physicalPage, uint16_t logicalPage,
                                             uint16_t handle) {
  // Comes first so that every call advances the fault count, even an unmap or one with bad
  // arguments.
  if (MapFails()) return settings_.faults.mapStatus;
  if (physicalPage >= kPhysicalPages) return ems_status::kPhysicalPageOutOfRange;
  if (logicalPage == kUnmapPage) {
    if (!pages_.InUse(handle)) return ems_status::kInvalidHandle;
    Unmap(physicalPage);
    return ems_status::kOk;
  }
  uint8_t status = ems_status::kOk;
  EmsPages::Page* page = pages_.Find(handle, logicalPage, status);
  if (page == nullptr) return status;
  machine_.memory.MapBank(FrameBank(physicalPage), page->data());
  mapped_[physicalPage] = Mapping{handle, logicalPage};
  // Only successful maps get here; unmaps and failures are not counted.
  ++mapCounts_[physicalPage];
  return ems_status::kOk;
}

uint8_t ExpandedMemoryManager::DeallocatePages(uint16_t handle) {
  // Also keeps handle 0 out of the loop below, where it would match the empty entries of mapped_.
  if (!pages_.InUse(handle)) return ems_status::kInvalidHandle;
  // The window must never keep showing storage that is given up.
  for (uint8_t physical = 0; physical < kPhysicalPages; ++physical) {
    if (mapped_[physical].handle == handle) Unmap(physical);
  }
  return pages_.Deallocate(handle);
}

const uint8_t* ExpandedMemoryManager::PageBytes(uint16_t handle, uint16_t logicalPage) const {
  const EmsPages::Page* page = pages_.Find(handle, logicalPage);
  return page == nullptr ? nullptr : page->data();
}

// With failingMap 3, calls 1 and 2 pass and call 3 fails; call 4 fails only if laterMapsFail is
// set.
bool ExpandedMemoryManager::MapFails() {
  const EmsFaults& faults = settings_.faults;
  ++mapCalls_;
  if (faults.failingMap == 0) return false;
  return mapCalls_ == faults.failingMap || (faults.laterMapsFail && mapCalls_ > faults.failingMap);
}

// For segment 0xE000 this is 0xE0000 / 0x4000 = 56, so the window covers banks 56 to 59.
unsigned ExpandedMemoryManager::FrameBank(uint8_t physicalPage) const {
  return (uint32_t{settings_.pageFrameSegment} << 4) / Memory::kBankSize + physicalPage;
}

void ExpandedMemoryManager::Unmap(uint8_t physicalPage) {
  machine_.memory.UnmapBank(FrameBank(physicalPage));
  mapped_[physicalPage] = Mapping{};
}

}  // namespace varlisk
