#include "files/fileq.h"

namespace varlisk {

namespace {

char UpperAscii(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

}  // namespace

bool TranslateModeLetters(const Text& mode, int16_t bufferSize, OpenRequest& request) {
  bool read = false, write = false, create = false, text = false, append = false;
  for (char c : mode) {
    switch (UpperAscii(c)) {
      case 'R':
        read = true;
        break;
      case 'W':
        write = true;
        break;
      case 'C':
        create = true;
        break;
      case 'T':
        text = true;
        break;
      case 'A':
        append = true;
        break;
      default:
        break;
    }
  }
  if (bufferSize < 0) return false;
  // Writing is never buffered, and a text file is only read through a buffer.
  if (write && (bufferSize > 0 || (read && text))) return false;

  request = OpenRequest{};
  if (read) request.flags |= FILE_READ;
  if (write) request.flags |= FILE_WRITE;
  if (create) request.flags |= FILE_CREATE | (read ? 0 : FILE_WRITE);
  if (text) request.flags |= FILE_TEXT;
  if (read) {
    if (text && bufferSize == 0) {
      request.bufferSize = kDefaultTextBuffer;
    } else if (!write) {
      request.bufferSize = static_cast<uint16_t>(bufferSize);
    }
  }
  request.append = append;
  return true;
}

void Fileq::SetHandleCount(int16_t& count, StatusCode& status) {
  if (count <= 15) {
    layer_.FileSetHandleCount(15, status);
    return;
  }
  // DOS takes the larger handle table from its own memory.
  machine_.ResizeHeap(-(kHeapPerHandle * int32_t{count}));
  layer_.FileSetHandleCount(count, status);
  machine_.ResizeHeap(ProgramHeap::kAll);
}

void Fileq::OpenFile(const Text& name, const Text& mode, int16_t& bufferSize,
                     FileNumber& fileNumber, StatusCode& status) {
  OpenRequest request;
  if (!TranslateModeLetters(mode, bufferSize, request)) status = file_status::kWrongMode;
  if (status != file_status::kSuccess) return;
  const FileNumber given = fileNumber;
  machine_.ResizeHeap(-(int32_t{request.bufferSize} + kOpenHeapMargin));
  layer_.FileOpen(name, request.flags, request.bufferSize, fileNumber, status);
  machine_.ResizeHeap(ProgramHeap::kAll);
  if (status != file_status::kSuccess || !request.append) return;
  // Without the size, or the move behind the last byte, the next line would land at the start
  // of the file: the open fails as a whole, like one that never got its slot.
  auto failOpen = [&](StatusCode failed) {
    layer_.FileClose(fileNumber);
    machine_.ResizeHeap(ProgramHeap::kAll);
    fileNumber = given;
    status = failed;
  };
  // Position size + 1 is the place after the last byte.
  const int32_t afterLast = layer_.FileSize(fileNumber) + 1;
  if (const StatusCode failed = layer_.FileStatus(fileNumber)) return failOpen(failed);
  layer_.FileSeek(fileNumber, afterLast);
  if (const StatusCode failed = layer_.FileStatus(fileNumber)) return failOpen(failed);
}

StatusCode Fileq::CloseFile(FileNumber& fileNumber) {
  const StatusCode closed = layer_.FileClose(fileNumber);
  machine_.ResizeHeap(ProgramHeap::kAll);
  return closed;
}

void Fileq::CloseAllFiles() {
  layer_.FileCloseAll();
  machine_.ResizeHeap(ProgramHeap::kAll);
}

int16_t Fileq::AtEndOfFile(FileNumber& fileNumber) {
  // Bytes still in the read buffer were in the file when they were read, and the next read
  // hands them out before it asks DOS again: a reader that holds any is not at the end, and
  // the disk need not be asked for the size.
  if (static_cast<uint16_t>(fileNumber) < kFileSlotCount) {
    const FileSlot& slot = layer_.slot(fileNumber);
    if (slot.inUse() && slot.bufferedCount > 0) return kFalse;
  }
  const int32_t position = layer_.FilePosition(fileNumber);
  return position > layer_.FileSize(fileNumber) ? kTrue : kFalse;
}

}  // namespace varlisk
