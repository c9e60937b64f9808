#pragma once
// Keys from a host descriptor: from a terminal in raw mode, decoded into PC keys; from a pipe or
// a file, byte by byte. The end of a redirected input (or a hung-up terminal) ends the keyboard:
// the descriptor is no longer watched, so nothing waits on it or spins on it.

#include <memory>
#include <optional>

#include "platform/host/interfaces/input.h"
#include "platform/host/terminal/input_decoder.h"

namespace varlisk::host {

class DescriptorKeyInput final : public KeyInput {
 public:
  // With a decoder the bytes are a terminal's; without one each byte is a key of its own.
  DescriptorKeyInput(int fd, std::unique_ptr<InputDecoder> decoder);

  void Pump(int64_t nowMicros) override;
  std::optional<KeyStroke> Take() override;
  bool Ended() const override {
    return ended_ && pendingBytes_.empty() && !(decoder_ && decoder_->HasKeys());
  }
  int Descriptor() const override { return ended_ ? -1 : fd_; }
  int64_t DeadlineMicros() const override { return decoder_ ? decoder_->DeadlineMicros() : -1; }
  // No key comes any more: whoever would type them has gone. Keys already decoded still count.
  void EndInput() { ended_ = true; }

 private:
  int fd_;
  std::unique_ptr<InputDecoder> decoder_;
  std::string pendingBytes_;  // redirected input: bytes not yet taken
  bool ended_ = false;
};

}  // namespace varlisk::host
