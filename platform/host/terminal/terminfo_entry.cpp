#include "platform/host/terminal/terminfo_entry.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <initializer_list>

namespace varlisk::host {
namespace {

constexpr int kLegacyMagic = 0432;  // numbers in two bytes
constexpr int kWideMagic = 01036;   // numbers in four bytes
constexpr size_t kHeaderSize = 12;
// Longer names are no terminal type (and would not fit the path).
constexpr size_t kLongestName = 255;
constexpr size_t kLongestPath = 4096;

int Short(const uint8_t* at) {
  return static_cast<int16_t>(static_cast<uint16_t>(at[0] | (at[1] << 8)));
}

int Long(const uint8_t* at) {
  return static_cast<int32_t>(static_cast<uint32_t>(at[0]) | (static_cast<uint32_t>(at[1]) << 8) |
                              (static_cast<uint32_t>(at[2]) << 16) |
                              (static_cast<uint32_t>(at[3]) << 24));
}

// The environment's folders count only for a program that runs with its user's own rights, as
// the terminfo library has it: a set-user-id program must not read an entry its caller wrote
// (secure_getenv says none there, without asking the kernel for the ids).
const char* Variable(const char* name) {
  const char* value = secure_getenv(name);
  return value != nullptr && *value != '\0' ? value : nullptr;
}

// Opens `<folder>/<first letter>/<type>`: the one form this host's terminfo library reads (the
// hexadecimal folder form is for hosts whose file names ignore case, and it does not look there).
int OpenIn(const char* folder, size_t folderLength, const char* type, size_t typeLength) {
  char path[kLongestPath];
  if (folderLength == 0 || folderLength + 3 + typeLength + 1 > sizeof path) return -1;
  std::memcpy(path, folder, folderLength);
  char* at = path + folderLength;
  *at++ = '/';
  *at++ = type[0];
  *at++ = '/';
  std::memcpy(at, type, typeLength + 1);
  // Without O_NONBLOCK a fifo of that name would hold the start.
  return open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
}

int OpenInDefaults(const char* type, size_t typeLength) {
  for (const char* folder : {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo"}) {
    if (int fd = OpenIn(folder, std::strlen(folder), type, typeLength); fd >= 0) return fd;
  }
  return -1;
}

int OpenEntry(const char* type, size_t typeLength) {
  if (const char* folder = Variable("TERMINFO")) {
    if (int fd = OpenIn(folder, std::strlen(folder), type, typeLength); fd >= 0) return fd;
  }
  if (const char* home = Variable("HOME")) {
    char folder[kLongestPath];
    const size_t length = std::strlen(home);
    if (length + sizeof "/.terminfo" <= sizeof folder) {
      std::memcpy(folder, home, length);
      std::memcpy(folder + length, "/.terminfo", sizeof "/.terminfo");
      if (int fd = OpenIn(folder, length + sizeof "/.terminfo" - 1, type, typeLength); fd >= 0) {
        return fd;
      }
    }
  }
  if (const char* list = Variable("TERMINFO_DIRS")) {
    for (const char* part = list;;) {
      const char* end = std::strchr(part, ':');
      const size_t length = end ? static_cast<size_t>(end - part) : std::strlen(part);
      // An empty part stands for the host's own folders.
      const int fd =
          length == 0 ? OpenInDefaults(type, typeLength) : OpenIn(part, length, type, typeLength);
      if (fd >= 0) return fd;
      if (end == nullptr) break;
      part = end + 1;
    }
  }
  return OpenInDefaults(type, typeLength);
}

}  // namespace

bool TerminfoEntry::Read(const char* type) {
  const size_t typeLength = type ? std::strlen(type) : 0;
  if (typeLength == 0 || typeLength > kLongestName || type[0] == '.' ||
      std::strchr(type, '/') != nullptr) {
    return false;
  }
  const int fd = OpenEntry(type, typeLength);
  if (fd < 0) return false;
  ssize_t got;
  do {
    got = read(fd, bytes_, sizeof bytes_);
  } while (got < 0 && errno == EINTR);
  close(fd);
  return got > 0 && Parse(static_cast<size_t>(got));
}

bool TerminfoEntry::Parse(size_t size) {
  flagCount_ = numberCount_ = stringCount_ = 0;
  if (size < kHeaderSize || size > sizeof bytes_) return false;
  const int magic = Short(bytes_);
  if (magic != kLegacyMagic && magic != kWideMagic) return false;
  wideNumbers_ = magic == kWideMagic;
  const int nameSize = Short(bytes_ + 2);
  const int flagCount = Short(bytes_ + 4);
  const int numberCount = Short(bytes_ + 6);
  const int stringCount = Short(bytes_ + 8);
  const int tableSize = Short(bytes_ + 10);
  if (nameSize < 0 || flagCount < 0 || numberCount < 0 || stringCount < 0 || tableSize < 0) {
    return false;
  }
  size_t at = kHeaderSize + static_cast<size_t>(nameSize);
  const size_t flags = at;
  at += static_cast<size_t>(flagCount);
  at += at & 1;  // the numbers start on an even byte
  const size_t numbers = at;
  at += static_cast<size_t>(numberCount) * (wideNumbers_ ? 4 : 2);
  const size_t offsets = at;
  at += static_cast<size_t>(stringCount) * 2;
  const size_t table = at;
  at += static_cast<size_t>(tableSize);
  if (at > size) return false;
  // Every string must start inside the table and end there.
  if (tableSize > 0 && bytes_[table + static_cast<size_t>(tableSize) - 1] != '\0') return false;
  for (int i = 0; i < stringCount; ++i) {
    const int offset = Short(bytes_ + offsets + 2 * static_cast<size_t>(i));
    if (offset >= tableSize) return false;
  }
  flagCount_ = flagCount;
  numberCount_ = numberCount;
  stringCount_ = stringCount;
  flags_ = flags;
  numbers_ = numbers;
  offsets_ = offsets;
  table_ = table;
  return true;
}

bool TerminfoEntry::Flag(int index) const {
  return index >= 0 && index < flagCount_ && bytes_[flags_ + static_cast<size_t>(index)] == 1;
}

int TerminfoEntry::Number(int index) const {
  if (index < 0 || index >= numberCount_) return -1;
  const size_t i = static_cast<size_t>(index);
  const int value =
      wideNumbers_ ? Long(bytes_ + numbers_ + 4 * i) : Short(bytes_ + numbers_ + 2 * i);
  return value < 0 ? -1 : value;
}

const char* TerminfoEntry::String(int index) const {
  if (index < 0 || index >= stringCount_) return nullptr;
  const int offset = Short(bytes_ + offsets_ + 2 * static_cast<size_t>(index));
  if (offset < 0) return nullptr;
  return reinterpret_cast<const char*>(bytes_ + table_ + static_cast<size_t>(offset));
}

}  // namespace varlisk::host
