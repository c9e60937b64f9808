#pragma once
// The expanded-memory board's own storage: logical pages of 16 KiB, handed out in groups under
// EMS handles. Each page has storage of its own, so that mapping it into the page frame only
// points a bank of the address space at it.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace varlisk {

// Answers in AH that the manager gives to the calls it serves.
namespace ems_status {
inline constexpr uint8_t kOk = 0x00;
// The manager's own software failed; Get Status answers it when the board is unusable.
inline constexpr uint8_t kInternalError = 0x80;
// The expanded-memory hardware failed.
inline constexpr uint8_t kHardwareMalfunction = 0x81;
// The handle in DX was never issued or has been deallocated.
inline constexpr uint8_t kInvalidHandle = 0x83;
// The function number in AH is not one the manager knows.
inline constexpr uint8_t kUndefinedFunction = 0x84;
// Every handle is in use.
inline constexpr uint8_t kNoMoreHandles = 0x85;
// More pages asked for than the board has at all.
inline constexpr uint8_t kMoreThanTotalPages = 0x87;
// More pages asked for than are unallocated now.
inline constexpr uint8_t kMoreThanFreePages = 0x88;
// An allocation of zero pages.
inline constexpr uint8_t kZeroPagesRequested = 0x89;
// The logical page in BX lies outside the handle's pages.
inline constexpr uint8_t kLogicalPageOutOfRange = 0x8A;
// The physical page in AL lies outside the page frame.
inline constexpr uint8_t kPhysicalPageOutOfRange = 0x8B;
}  // namespace ems_status

class EmsPages {
 public:
  static constexpr uint32_t kPageBytes = 16 * 1024;
  // Handles 1 to 254; handle 0 belongs to the operating system and is never issued here.
  static constexpr uint16_t kHandleLimit = 255;
  using Page = std::array<uint8_t, kPageBytes>;

  explicit EmsPages(uint16_t totalPages) : totalPages_(totalPages) {}

  // AH status; on success handle names count pages. A page never used reads as zeros; one that
  // was deallocated before keeps its old contents.
  uint8_t Allocate(uint16_t count, uint16_t& handle);
  uint8_t Deallocate(uint16_t handle);
  // The storage of one page, or null when the handle or page does not exist; status says which.
  Page* Find(uint16_t handle, uint16_t logicalPage, uint8_t& status);
  const Page* Find(uint16_t handle, uint16_t logicalPage) const;

  uint16_t totalPages() const { return totalPages_; }
  uint16_t freePages() const { return static_cast<uint16_t>(totalPages_ - allocatedPages_); }
  uint16_t handlesInUse() const;
  // Pages under handle, 0 when it is not in use.
  uint16_t PagesOf(uint16_t handle) const;
  bool InUse(uint16_t handle) const;

 private:
  struct Owner {
    bool inUse = false;
    std::vector<std::unique_ptr<Page>> pages;
  };

  std::unique_ptr<Page> TakePage();

  uint16_t totalPages_;
  uint16_t allocatedPages_ = 0;
  // Storage of deallocated pages, handed out again before any new storage is made.
  std::vector<std::unique_ptr<Page>> spare_;
  std::array<Owner, kHandleLimit> owners_{};
};

}  // namespace varlisk
