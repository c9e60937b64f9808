/*
 * Checks the file layer's reading against a plain in-memory reader. ScriptFromBytes turns
 * arbitrary bytes into a file's content, a buffer size and a list of calls; CompareReading plays
 * them on the real layer and on ReferenceReader side by side and returns the first difference, or
 * an empty string if there was none. Both sides carry their position from call to call, so each
 * call must reach both or neither.
 */
#include "tests/support/files/files_reading_model.h"

#include <algorithm>

namespace varlisk::testing {

namespace {

constexpr FarPtr kBlockAddress{0x0000, 0x6000};
constexpr char kCr = '\r';
constexpr char kLf = '\n';

}  // namespace

// In text mode a CR is held back until the next byte is seen. CR LF ends the transfer and is not
// stored, while a lone CR is stored and counts as one byte. From "A\rB\r\nC" a request for 10
// gives "A\rB", and the next one gives "C". A CR that ends the content stays held and is not
// returned.
std::string ReferenceReader::Transfer(uint32_t requested) {
  std::string stored;
  const auto size = static_cast<int64_t>(content_.size());
  // A seek may have left the position before the start or past the end; both read as nothing.
  while (requested > 0 && next_ >= 0 && next_ < size) {
    const char byte = content_[static_cast<size_t>(next_)];
    if (text_ && crPending_) {
      crPending_ = false;
      if (byte == kLf) {
        ++next_;
        break;
      }
      // next_ stays put, so the byte after the CR is looked at afresh in the next round, where it
      // may be a CR itself.
      stored += kCr;
      --requested;
      continue;
    }
    if (text_ && byte == kCr) {
      ++next_;
      crPending_ = true;
      continue;
    }
    stored += byte;
    ++next_;
    --requested;
  }
  return stored;
}

ReadingScript ScriptFromBytes(const uint8_t* data, size_t size) {
  ReadingScript script;
  if (size < 4) return script;
  script.text = data[0] & 1;
  // Gives 0 to 4096, low byte first.
  const uint16_t size16 = static_cast<uint16_t>(data[1] | (data[2] << 8)) % 4097;
  // A text file is always read through a buffer; a binary one may be read straight.
  script.bufferSize = (script.text && size16 == 0) ? 1 : size16;
  size_t at = 3;
  const size_t contentLength = std::min<size_t>(size - at, static_cast<size_t>(data[at]) * 16);
  ++at;
  // The length byte has been passed by now, so the limit is taken again from what really remains.
  const size_t taken = std::min(contentLength, size - at);
  script.content.assign(reinterpret_cast<const char*>(data + at), taken);
  at += taken;
  // Three bytes make a call; an incomplete one at the end is dropped.
  for (; at + 3 <= size && script.calls.size() < 200; at += 3) {
    ReadCall call;
    // The 7 must match the number of kinds handled in CompareReading.
    call.kind = static_cast<ReadCall::Kind>(data[at] % 7);
    const uint16_t argument = static_cast<uint16_t>(data[at + 1] | (data[at + 2] << 8));
    call.count = argument % 700;
    // Reaches from -2 to 3 past the content's size, so seeks land on both sides of either end.
    // With 10 bytes of content, argument 0 gives -2 and argument 15 gives 13.
    call.position = static_cast<int32_t>(argument % (script.content.size() + 6)) - 2;
    script.calls.push_back(call);
  }
  return script;
}

std::string CompareReading(FilesFixture& fixture, const ReadingScript& script) {
  FileLayer& layer = *fixture.layer;
  Machine& machine = fixture.test->machine;
  fixture.dir.Write("READ.TXT", script.content);
  const uint16_t flags = FILE_READ | (script.text ? FILE_TEXT : 0);
  FileNumber number = -1;
  StatusCode status = -1;
  // Done before the open, which needs memory for the buffer; both ways out ask for kAll again, so
  // the next script starts with the full heap.
  machine.ResizeHeap(-(int32_t{script.bufferSize} + 32));
  layer.FileOpen("READ.TXT", flags, script.bufferSize, number, status);
  if (status != 0) {
    machine.ResizeHeap(ProgramHeap::kAll);
    return "open failed with " + std::to_string(status);
  }
  ReferenceReader model(script.content, script.text);
  std::string difference;
  for (size_t i = 0; i < script.calls.size() && difference.empty(); ++i) {
    const ReadCall& call = script.calls[i];
    const std::string where = "call " + std::to_string(i) + ": ";
    switch (call.kind) {
      case ReadCall::kLine:
        // A skipped call moves neither side, so the two stay in step.
        if (script.bufferSize == 0 || !script.text) break;
        if (layer.FileReadLine(number) != model.Transfer(255)) difference = where + "line";
        break;
      case ReadCall::kText:
        if (script.bufferSize == 0 && script.text) break;
        if (layer.FileReadText(number, call.count) !=
            model.Transfer(std::min<uint32_t>(call.count, 255))) {
          difference = where + "text of " + std::to_string(call.count);
        }
        break;
      case ReadCall::kBlock: {
        if (script.bufferSize == 0 && script.text) break;
        const uint16_t got =
            layer.FileReadBlock(number, kBlockAddress.segment, kBlockAddress.offset, call.count);
        const std::string expected = model.Transfer(call.count);
        const std::vector<uint8_t> bytes = machine.memory.Bytes(kBlockAddress.Linear(), got);
        if (got != expected.size() || std::string(bytes.begin(), bytes.end()) != expected) {
          difference = where + "block of " + std::to_string(call.count);
        }
        break;
      }
      case ReadCall::kSeek:
        layer.FileSeek(number, call.position);
        model.Seek(call.position);
        break;
      case ReadCall::kPosition:
        if (layer.FilePosition(number) != model.Position()) difference = where + "position";
        break;
      case ReadCall::kAtEnd: {
        const int16_t expected = model.Position() > model.Size() ? kTrue : kFalse;
        if (fixture.fileq->AtEndOfFile(number) != expected) difference = where + "end of file";
        break;
      }
      case ReadCall::kSize:
        if (layer.FileSize(number) != model.Size()) difference = where + "size";
        break;
    }
    // Right data is not enough: any call that leaves a status other than 0 counts as a difference,
    // a seek out of range included.
    if (difference.empty() && layer.FileStatus(number) != 0) {
      difference = where + "status " + std::to_string(layer.FileStatus(number));
    }
  }
  layer.FileClose(number);
  machine.ResizeHeap(ProgramHeap::kAll);
  return difference;
}

}  // namespace varlisk::testing
