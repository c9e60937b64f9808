/*
 * Writes the eight name bytes of a block's header, leaving out the terminating zero.
 */
#include "platform/dos/memory_control_block.h"

namespace varlisk {

void MemoryControlBlockView::set_name(const char (&name)[9]) {
  for (uint32_t i = 0; i < 8; ++i) memory_.Write8(Base() + 8 + i, static_cast<uint8_t>(name[i]));
}

}  // namespace varlisk
