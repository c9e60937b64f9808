/*
 * Carries block transfers over the banked address space by asking Run for one contiguous piece at
 * a time until the count is used up. Run wraps each address at 1 MiB, so a block that passes the
 * top goes on at address 0.
 */
#include "platform/core/memory.h"

#include <algorithm>
#include <cstring>

namespace varlisk {

Memory::Memory() : ram_(host::MakeZeroedPages(kSize)) {
  for (unsigned bank = 0; bank < kBankCount; ++bank) UnmapBank(bank);
}

void Memory::ReadBytes(uint32_t linear, std::span<uint8_t> out) const {
  size_t done = 0;
  while (done < out.size()) {
    // For example, 0x20 bytes from 0x3FF0 take two passes: 0x10 up to the end of bank 0, then 0x10
    // from the start of bank 1.
    auto run = Run(linear + static_cast<uint32_t>(done), static_cast<uint32_t>(out.size() - done));
    std::memcpy(out.data() + done, run.data(), run.size());
    done += run.size();
  }
}

void Memory::WriteBytes(uint32_t linear, std::span<const uint8_t> bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    auto run =
        Run(linear + static_cast<uint32_t>(done), static_cast<uint32_t>(bytes.size() - done));
    std::memcpy(run.data(), bytes.data() + done, run.size());
    done += run.size();
  }
}

void Memory::Fill(uint32_t linear, uint32_t count, uint8_t value) {
  uint32_t done = 0;
  while (done < count) {
    auto run = Run(linear + done, count - done);
    std::memset(run.data(), value, run.size());
    done += static_cast<uint32_t>(run.size());
  }
}

void Memory::Move(uint32_t destination, uint32_t source, uint32_t count) {
  if (count == 0 || destination == source) return;
  // Within one bank on both sides a plain memmove does it; otherwise go through a copy, which
  // keeps the overlap rule without caring how the banks are mapped.
  auto from = Run(source, count);
  auto to = Run(destination, count);
  if (from.size() == count && to.size() == count) {
    std::memmove(to.data(), from.data(), count);
    return;
  }
  std::vector<uint8_t> copy = Bytes(source, count);
  WriteBytes(destination, copy);
}

std::vector<uint8_t> Memory::Bytes(uint32_t linear, uint32_t count) const {
  std::vector<uint8_t> out(count);
  ReadBytes(linear, out);
  return out;
}

void Memory::MapBank(unsigned bank, uint8_t* storage) {
  // The bank keeps only the pointer, so the storage must outlive the mapping; a bank number past
  // 63 throws.
  banks_.at(bank) = storage;
}

void Memory::UnmapBank(unsigned bank) {
  // The machine's own RAM reappears as it was before the mapping, since writes meanwhile went to
  // the mapped storage.
  banks_.at(bank) = ram_.get() + bank * kBankSize;
}

}  // namespace varlisk
