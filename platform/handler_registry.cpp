/*
 * Finds the host function that stands behind an address in the emulated machine, with addresses
 * either chosen by the caller or dealt out here 0x10 apart in segment 0xF000.
 */
#include "platform/handler_registry.h"

#include <stdexcept>

namespace varlisk {

FarPtr HandlerRegistry::Register(InterruptHandler handler) {
  if (nextOffset_ >= kDummyHandler.offset) throw std::length_error("handler addresses used up");
  const FarPtr address{nextOffset_, 0xF000};
  nextOffset_ = static_cast<uint16_t>(nextOffset_ + 0x10);
  RegisterAt(address, std::move(handler));
  return address;
}

void HandlerRegistry::RegisterAt(FarPtr address, InterruptHandler handler) {
  // Keyed by linear address; registering the same one again replaces its handler.
  handlers_[address.Linear()] = std::move(handler);
}

void HandlerRegistry::Unregister(FarPtr address) {
  handlers_.erase(address.Linear());
}

const InterruptHandler* HandlerRegistry::Find(FarPtr address) const {
  auto it = handlers_.find(address.Linear());
  return it == handlers_.end() ? nullptr : &it->second;
}

}  // namespace varlisk
