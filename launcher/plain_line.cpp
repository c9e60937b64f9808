/*
 * Both functions use one filter with the same replacement; the second also passes "\n", which lets
 * line feeds through unchanged.
 */
#include "launcher/plain_line.h"

#include "platform/host/text/terminal_text.h"

namespace varlisk {

std::string PlainLine(std::string_view line, bool hostUsesUtf8) {
  return host::TerminalText(line, {host::Replacement::kQuestionMark, hostUsesUtf8});
}

std::string PlainLines(std::string_view text, bool hostUsesUtf8) {
  return host::TerminalText(text, {host::Replacement::kQuestionMark, hostUsesUtf8, "\n"});
}

}  // namespace varlisk
