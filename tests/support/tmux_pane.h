#pragma once
// Running the real program in a tmux pane: shell output, whole files, and waiting for a
// condition with a time limit.

#include <filesystem>
#include <functional>
#include <string>

namespace varlisk::testing {

// What a shell command prints on standard output.
std::string CommandOutput(const std::string& command);
std::string ReadWholeFile(const std::filesystem::path& path);
// Polls until done() holds or about five seconds have passed.
bool WaitFor(const std::function<bool()>& done);

}  // namespace varlisk::testing
