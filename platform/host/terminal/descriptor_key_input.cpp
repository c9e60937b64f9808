/*
 * Pump moves at most one chunk per call from the descriptor into the decoder or the raw byte
 * buffer, and Take hands out keys from whichever is in use. Once ended_ is set nothing more is
 * read, but keys already held can still be taken.
 */
#include "platform/host/terminal/descriptor_key_input.h"

#include <errno.h>
#include <poll.h>
#include <unistd.h>

namespace varlisk::host {
namespace {

constexpr size_t kReadChunk = 256;

}  // namespace

DescriptorKeyInput::DescriptorKeyInput(int fd, std::unique_ptr<InputDecoder> decoder)
    : fd_(fd), decoder_(std::move(decoder)) {}

void DescriptorKeyInput::Pump(int64_t nowMicros) {
  // Comes before the ended_ check, so an Escape left waiting at EndInput still becomes a key after
  // its time-out.
  if (decoder_) decoder_->Expire(nowMicros);
  if (ended_) return;
  // A redirected input is read only as fast as keys are taken.
  if (!decoder_ && !pendingBytes_.empty()) return;
  pollfd polled{fd_, POLLIN, 0};
  if (poll(&polled, 1, 0) <= 0) return;
  if (polled.revents & (POLLERR | POLLNVAL)) {
    ended_ = true;
    return;
  }
  // A hang-up still goes on to read, so bytes left in a closed pipe are not lost.
  if (!(polled.revents & (POLLIN | POLLHUP))) return;
  char buffer[kReadChunk];
  const ssize_t count = read(fd_, buffer, sizeof buffer);
  if (count < 0) {
    if (errno != EINTR && errno != EAGAIN) ended_ = true;
    return;
  }
  if (count == 0) {
    ended_ = true;
    // No more bytes can complete a sequence, so the clock is put ahead: pending since 1,000 with
    // now 5,000 gives 55,000, past the 51,000 deadline.
    if (decoder_) decoder_->Expire(nowMicros + InputDecoder::kSequenceTimeoutMicros);
    return;
  }
  if (decoder_) {
    decoder_->Feed(std::string_view(buffer, static_cast<size_t>(count)), nowMicros);
  } else {
    pendingBytes_.append(buffer, static_cast<size_t>(count));
  }
}

std::optional<KeyStroke> DescriptorKeyInput::Take() {
  if (decoder_) return decoder_->Take();
  if (pendingBytes_.empty()) return std::nullopt;
  const auto byte = static_cast<uint8_t>(pendingBytes_.front());
  pendingBytes_.erase(0, 1);
  return KeyStroke{byte, 0};
}

}  // namespace varlisk::host
