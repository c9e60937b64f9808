#pragma once
// Storage that starts zero-filled without being written: fresh anonymous pages from the host,
// made real only where they are touched.

#include <cstddef>
#include <cstdint>
#include <memory>

namespace varlisk::host {

struct ZeroedPagesRelease {
  size_t bytes = 0;
  void operator()(uint8_t* pages) const;
};
using ZeroedPages = std::unique_ptr<uint8_t[], ZeroedPagesRelease>;

// Throws std::bad_alloc when the host has no room.
ZeroedPages MakeZeroedPages(size_t bytes);

}  // namespace varlisk::host
