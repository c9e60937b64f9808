/*
 * Files handlers under their 20-bit linear address, so different segment:offset pairs for the same
 * byte reach one handler, and keeps the latest lookup, hit or miss.
 */
#include "platform/core/handler_registry.h"

#include <stdexcept>

namespace varlisk {

FarPtr HandlerRegistry::Register(InterruptHandler handler) {
  // Offsets rise by 0x10 from 0x1000, so 0xFF50 is the last one given; 0xFF60 is refused.
  if (nextOffset_ >= kDummyHandler.offset) throw std::length_error("handler addresses used up");
  const FarPtr address{nextOffset_, 0xF000};
  nextOffset_ = static_cast<uint16_t>(nextOffset_ + 0x10);
  RegisterAt(address, std::move(handler));
  return address;
}

void HandlerRegistry::RegisterAt(FarPtr address, InterruptHandler handler) {
  // A remembered miss must go too, or a handler newly placed there would stay unfound.
  ForgetLastHit();
  handlers_[address.Linear()] = std::move(handler);
}

void HandlerRegistry::Unregister(FarPtr address) {
  ForgetLastHit();
  handlers_.erase(address.Linear());
}

const InterruptHandler* HandlerRegistry::Find(FarPtr address) const {
  const uint32_t linear = address.Linear();
  if (linear == lastAddress_) return lastHandler_;
  auto it = handlers_.find(linear);
  lastAddress_ = linear;
  lastHandler_ = it == handlers_.end() ? nullptr : &it->second;
  return lastHandler_;
}

void HandlerRegistry::ForgetLastHit() {
  lastAddress_ = kNoAddress;
  lastHandler_ = nullptr;
}

}  // namespace varlisk
