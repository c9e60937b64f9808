#pragma once
// What the program asks of DOS's file services: every call counted by function and, once
// asked to, each kept in order.

#include <array>
#include <cstdint>
#include <vector>

#include "platform/dos/dos_files.h"

namespace varlisk::testing {

class DosCallLog final : public DosCallObserver {
 public:
  void Called(const DosFileCall& call) override {
    ++calls_[call.function];
    if (recording_) log_.push_back(call);
  }

  // How many times each function was called.
  uint64_t calls(uint8_t function) const { return calls_[function]; }
  // Keeps every call in the log from now on (off at the start).
  void RecordCalls(bool on) { recording_ = on; }
  const std::vector<DosFileCall>& callLog() const { return log_; }
  void ClearCallLog() { log_.clear(); }

 private:
  std::array<uint64_t, 256> calls_{};
  bool recording_ = false;
  std::vector<DosFileCall> log_;
};

}  // namespace varlisk::testing
