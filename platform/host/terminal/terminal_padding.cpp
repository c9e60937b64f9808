#include "platform/host/terminal/terminal_padding.h"

#include <cctype>

namespace varlisk::host {
namespace {

// Length of the padding that starts at `at` ("$<" digits, an optional decimal, then '*' and '/'
// in any order, ">"), or 0 when none starts there.
size_t PaddingLength(std::string_view text, size_t at) {
  if (text.compare(at, 2, "$<") != 0) return 0;
  size_t end = at + 2;
  const auto digits = [&] {
    const size_t start = end;
    while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]))) ++end;
    return end > start;
  };
  bool any = digits();
  if (end < text.size() && text[end] == '.') {
    ++end;
    any = digits() || any;
  }
  if (!any) return 0;
  for (int flag = 0; flag < 2 && end < text.size() && (text[end] == '*' || text[end] == '/');
       ++flag) {
    ++end;
  }
  if (end >= text.size() || text[end] != '>') return 0;
  return end + 1 - at;
}

}  // namespace

std::string WithoutPadding(std::string_view capability) {
  std::string out;
  out.reserve(capability.size());
  for (size_t at = 0; at < capability.size();) {
    if (const size_t length = PaddingLength(capability, at); length > 0) {
      at += length;
    } else {
      out += capability[at++];
    }
  }
  return out;
}

}  // namespace varlisk::host
