/*
 * Maps private anonymous memory and hands it out in a unique_ptr whose deleter carries the mapped
 * length, because munmap needs it.
 */
#include "platform/host/memory/zeroed_pages.h"

#include <sys/mman.h>

#include <new>

namespace varlisk::host {

void ZeroedPagesRelease::operator()(uint8_t* pages) const {
  if (pages != nullptr) munmap(pages, bytes);
}

ZeroedPages MakeZeroedPages(size_t bytes) {
  void* pages = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  // mmap reports failure as MAP_FAILED, not null.
  if (pages == MAP_FAILED) throw std::bad_alloc();
  return ZeroedPages(static_cast<uint8_t*>(pages), ZeroedPagesRelease{bytes});
}

}  // namespace varlisk::host
