#pragma once
// Storage from the host that reads as zeros without having been written: a fresh anonymous
// mapping, so that the pages a run never touches cost neither a fill at start-up nor resident
// memory.

#include <cstddef>
#include <cstdint>

namespace varlisk::host {

class ZeroedPages {
 public:
  // Throws std::bad_alloc when the host has no room.
  explicit ZeroedPages(size_t bytes);
  ~ZeroedPages();
  ZeroedPages(const ZeroedPages&) = delete;
  ZeroedPages& operator=(const ZeroedPages&) = delete;

  uint8_t* data() const { return data_; }
  size_t size() const { return size_; }

 private:
  uint8_t* data_;
  size_t size_;
};

}  // namespace varlisk::host
