#pragma once
// The lines of a batch file: each ends at CR, LF or CR LF; the file ends at its physical end or
// at the first 0x1A, as DOS reads it. Empty lines are left out (DOS runs nothing for them).

#include <optional>
#include <string>
#include <vector>

#include "platform/core/types.h"

namespace varlisk::command {

std::vector<Text> BatchLines(const Text& fileBytes);

// Nothing when the file cannot be read.
std::optional<std::vector<Text>> ReadBatchFile(const std::string& path);

}  // namespace varlisk::command
