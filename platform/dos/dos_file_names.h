#pragma once
// DOS file names on the host's directory tree. DOS names are case-insensitive and use "\" (or
// "/") between directories; the host's are case-sensitive. Each part of a name is found as the
// interpreter and the adapter find it (platform/host/files/dos_name_lookup.h); a file that does
// not exist yet gets the upper-case name that DOS would have put in its directory.

#include <cstdint>
#include <string>

#include "platform/core/types.h"

namespace varlisk {

struct DosNameRoots {
  std::string current;  // what a relative name starts from; empty is the host's own
  std::string root;     // what "\" names
};

struct ResolvedName {
  uint16_t error = 0;    // 2 (file not found) or 3 (path not found) when it cannot be resolved
  std::string hostPath;  // the file on the host, whether it exists or not
  bool exists = false;
  bool directory = false;  // it names a directory, not a file
};

// DOS reads the name up to its first NUL. A drive letter in front is accepted; every drive is
// the one disk.
ResolvedName ResolveDosName(const Text& name, const DosNameRoots& roots);

}  // namespace varlisk
