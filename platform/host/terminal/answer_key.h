#pragma once
// One key read from standard input as an answer to a question (a command interpreter's
// "(Y/N)?"), not a line: a terminal in its normal modes takes a single key for it, unechoed and
// with Control-C as a key, and is given back at once (also when a signal ends us meanwhile).
// Standard input that is not a terminal gives its next byte.

#include <cstdint>
#include <optional>

namespace varlisk::host {

// None at the end of input or when standard input cannot be read.
std::optional<uint8_t> ReadAnswerKey();

}  // namespace varlisk::host
