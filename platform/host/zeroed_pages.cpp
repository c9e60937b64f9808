/*
 * Ties a private memory mapping's lifetime to one object.
 */
#include "platform/host/zeroed_pages.h"

#include <sys/mman.h>

#include <new>

namespace varlisk::host {

ZeroedPages::ZeroedPages(size_t bytes) : data_(nullptr), size_(bytes) {
  void* mapped = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  // A size of 0 also throws, since mmap rejects empty mappings.
  if (mapped == MAP_FAILED) throw std::bad_alloc();
  data_ = static_cast<uint8_t*>(mapped);
}

ZeroedPages::~ZeroedPages() {
  // data_ is mapped here: a constructor that throws runs no destructor.
  munmap(data_, size_);
}

}  // namespace varlisk::host
