#pragma once
// The UART's holding registers: one byte deep on the 8250/16450, sixteen with the 16550's
// FIFOs on. A fixed ring, so that moving a byte through the chip never allocates.

#include <array>
#include <cstddef>

namespace varlisk {

template <class T, size_t kDepth>
class UartFifo {
 public:
  bool empty() const { return size_ == 0; }
  size_t size() const { return size_; }
  T& front() { return slots_[first_]; }
  const T& front() const { return slots_[first_]; }
  // Callers check the depth they run at (1 or kDepth) before pushing.
  void push_back(const T& value) {
    slots_[(first_ + size_) % kDepth] = value;
    ++size_;
  }
  void pop_front() {
    first_ = (first_ + 1) % kDepth;
    --size_;
  }
  void pop_back() { --size_; }
  void clear() { first_ = size_ = 0; }
  template <class Predicate>
  bool any_of(Predicate predicate) const {
    for (size_t i = 0; i < size_; ++i) {
      if (predicate(slots_[(first_ + i) % kDepth])) return true;
    }
    return false;
  }

 private:
  std::array<T, kDepth> slots_{};
  size_t first_ = 0;
  size_t size_ = 0;
};

}  // namespace varlisk
