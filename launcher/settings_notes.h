#pragma once
#include <string>
#include <vector>

#include "launcher/settings.h"

namespace varlisk {

// What a user should know about settings that are used exactly as read but are most likely not
// what was meant: a file with LF-only line ends (read as one line), a rate outside the table.
// One plain line each, for the terminal once the program has ended.
std::vector<std::string> SettingsNotes(const LauncherSettings& settings, const std::string& folder);

}  // namespace varlisk
