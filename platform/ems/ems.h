#pragma once
// The expanded-memory manager: a driver that serves software interrupt 67h for the calls the
// program's libraries make (status, page frame, allocate, map, deallocate). Its device header,
// with the name "EMMXXXX0" at offset 10, lies in the machine's memory at the start of the
// driver's segment, and vector 67h points into that segment, so a program finds the manager the
// usual way: get vector 67h, compare the name at offset 10 of the handler's segment.
//
// The page frame is a 64 KiB window of four 16 KiB physical pages. Mapping a logical page
// points the window's bank at the page's own storage; nothing is copied.

#include <array>
#include <cstdint>

#include "platform/ems/ems_interface.h"

#include "platform/core/pc_hardware.h"
#include "platform/ems/ems_pages.h"

namespace varlisk {

// Failures a test can make the manager answer with, to try its callers' error paths.
struct EmsFaults {
  // What Get Page Frame Address answers in AH; BX still names the frame.
  uint8_t pageFrameStatus = ems_status::kOk;
  // Map/Unmap Handle Page calls are counted from 1 from the time the faults were set (the
  // manager's start for those in its settings); the one with this number fails (0: none does),
  // and with laterMapsFail every map after it too. A failed map answers mapStatus and leaves
  // the window as it was.
  uint64_t failingMap = 0;
  bool laterMapsFail = false;
  uint8_t mapStatus = ems_status::kHardwareMalfunction;
};

struct EmsSettings {
  // Absent: nothing is installed and vector 67h keeps pointing at the BIOS's dummy handler.
  bool present = true;
  // Pages the board holds, all unallocated at start (256 pages = 4 MiB).
  uint16_t freePages = 256;
  // What Get Status answers in AH; anything but 0 tells the program the manager is not working.
  uint8_t status = ems_status::kOk;
  // The window's segment; it must start on a 16 KiB boundary.
  uint16_t pageFrameSegment = 0xE000;
  // The driver's segment, in DOS's own area below the program's arena.
  uint16_t driverSegment = 0x0C00;
  EmsFaults faults{};
};

class ExpandedMemoryManager {
 public:
  static constexpr uint8_t kVector = ems::kVector;
  static constexpr unsigned kPhysicalPages = 4;
  // Function numbers, passed in AH.
  static constexpr uint8_t kGetStatus = ems::kGetStatus;
  static constexpr uint8_t kGetPageFrame = ems::kGetPageFrame;
  static constexpr uint8_t kAllocatePages = ems::kAllocatePages;
  static constexpr uint8_t kMapHandlePage = ems::kMapHandlePage;
  static constexpr uint8_t kDeallocatePages = ems::kDeallocatePages;
  // A logical page number that unmaps the physical page instead of mapping one.
  static constexpr uint16_t kUnmapPage = 0xFFFF;
  // The device header: next-driver link, attribute word, entry points, then the name.
  static constexpr uint16_t kHeaderNameOffset = ems::kHeaderNameOffset;
  static constexpr std::array<uint8_t, 8> kDeviceName = {'E', 'M', 'M', 'X', 'X', 'X', 'X', '0'};
  // Character device that supports IOCTL, as expanded-memory drivers declare themselves.
  static constexpr uint16_t kHeaderAttributes = 0xC000;
  // Where the interrupt 67h entry lies in the driver's segment, past the header.
  static constexpr uint16_t kEntryOffset = 0x0040;

  explicit ExpandedMemoryManager(PcHardware& machine, const EmsSettings& settings = {});
  // Puts vector 67h back and points the window at plain memory again.
  ~ExpandedMemoryManager();
  ExpandedMemoryManager(const ExpandedMemoryManager&) = delete;
  ExpandedMemoryManager& operator=(const ExpandedMemoryManager&) = delete;

  // The interrupt 67h entry: function in AH, status back in AH.
  void Serve(Registers& registers);

  // The services behind it; each answers the AH status.
  uint8_t GetStatus() const { return settings_.status; }
  uint16_t PageFrameSegment() const { return settings_.pageFrameSegment; }
  uint8_t AllocatePages(uint16_t count, uint16_t& handle);
  uint8_t MapHandlePage(uint8_t physicalPage, uint16_t logicalPage, uint16_t handle);
  uint8_t DeallocatePages(uint16_t handle);

  // Replaces the faults; map calls are counted afresh from here.
  void SetFaults(const EmsFaults& faults) {
    settings_.faults = faults;
    mapCalls_ = 0;
  }

  // Inspection for tests and measurements.
  const EmsPages& pages() const { return pages_; }
  const uint8_t* PageBytes(uint16_t handle, uint16_t logicalPage) const;
  uint64_t CallCount() const { return callCount_; }
  uint64_t CallCount(uint8_t function) const { return calls_[function]; }
  // How often a logical page was mapped into the given physical page.
  uint64_t MapCount(uint8_t physicalPage) const { return mapCounts_.at(physicalPage); }
  bool present() const { return settings_.present; }

 private:
  struct Mapping {
    uint16_t handle = 0;
    uint16_t logicalPage = kUnmapPage;
  };

  // Counts one more map call and tells whether the faults make it fail.
  bool MapFails();
  unsigned FrameBank(uint8_t physicalPage) const;
  void Unmap(uint8_t physicalPage);
  void WriteDeviceHeader();

  PcHardware& machine_;
  EmsSettings settings_;
  EmsPages pages_;
  FarPtr entry_;
  FarPtr previousVector_;
  std::array<Mapping, kPhysicalPages> mapped_{};
  std::array<uint64_t, kPhysicalPages> mapCounts_{};
  std::array<uint64_t, 256> calls_{};
  uint64_t callCount_ = 0;
  // Map calls since the faults were set.
  uint64_t mapCalls_ = 0;
};

}  // namespace varlisk
