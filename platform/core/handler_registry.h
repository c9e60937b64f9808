#pragma once
// Gives C++ interrupt handlers far addresses, so that vectors hold real far pointers that the
// program can save, compare and put back, and an interrupt through a vector finds its handler.

#include <cstdint>
#include <functional>
#include <unordered_map>

#include "platform/core/types.h"

namespace varlisk {

using InterruptHandler = std::function<void(Registers&)>;

class HandlerRegistry {
 public:
  // The BIOS's dummy handler (a lone IRET in ROM); every vector points here at power-on.
  static constexpr FarPtr kDummyHandler{0xFF53, 0xF000};

  // A fresh address in the ROM segment for the handler.
  FarPtr Register(InterruptHandler handler);
  // The handler at a chosen address (a driver whose code segment matters, such as the
  // expanded-memory manager behind its device header).
  void RegisterAt(FarPtr address, InterruptHandler handler);
  void Unregister(FarPtr address);
  // Null when no handler lives there (an interrupt then returns at once, as through an IRET).
  const InterruptHandler* Find(FarPtr address) const;

 private:
  std::unordered_map<uint32_t, InterruptHandler> handlers_;
  // The same few vectors are called over and over (the expanded-memory manager once per block
  // access), so the last hit is kept. Map nodes never move, so the pointer stays valid until
  // that entry is replaced or removed.
  static constexpr uint32_t kNoAddress = 0xFFFFFFFFu;  // above any 20-bit address
  void ForgetLastHit();
  mutable uint32_t lastAddress_ = kNoAddress;
  mutable const InterruptHandler* lastHandler_ = nullptr;
  uint16_t nextOffset_ = 0x1000;
};

}  // namespace varlisk
