#pragma once
// The failure and break reports in plain words, for the user's terminal once the program has
// ended: what happened, with the folder or program it concerns, and what to do.

#include <cstdint>
#include <string>
#include <string_view>

namespace varlisk {

// One line, starting with "varlisk: ". The site is the report's location offset (a dialogue's
// run site added); the folder is where the program looked for its files.
std::string FailureInPlainWords(std::string_view message, std::string_view module,
                                uint16_t siteOffset, const std::string& folder);

// The interpreter the launcher runs, as the user set it: "COMSPEC=/path", or "varlisk-command".
std::string InterpreterInPlainWords();

inline constexpr const char* kBreakInPlainWords =
    "varlisk: ended by Control-C at a prompt; nothing was run";
inline constexpr const char* kBreakUnseenInPlainWords =
    "varlisk: ended by Control-C while the window was too small for the screen; nothing was run";

}  // namespace varlisk
