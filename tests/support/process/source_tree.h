#pragma once
// The source tree of the build under test (its README, its documents), found through the build
// folder that ctest names.

#include <filesystem>
#include <string>

namespace varlisk::testing {

// The source folder the build under test was configured from, or empty when no build is named
// (VARLISK_BUILD_DIR) or its cache does not say.
std::filesystem::path SourceFolder();

// The text of the fenced code block that comes first after the line heading in the Markdown
// text (without its fences), or empty.
std::string CodeBlockAfter(const std::string& markdown, const std::string& heading);

}  // namespace varlisk::testing
