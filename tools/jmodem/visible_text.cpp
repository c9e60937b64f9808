#include "tools/jmodem/visible_text.h"

#include <algorithm>
#include "platform/host/text/terminal_text.h"

namespace varlisk::jmodem {

namespace {

bool hostUsesUtf8 = true;

// The terminal's visible rule; a stream keeps its layout's line ends.
host::TerminalTextStyle NameStyle() {
  return {host::Replacement::kVisible, hostUsesUtf8};
}
host::TerminalTextStyle StreamStyle() {
  return {host::Replacement::kVisible, hostUsesUtf8, "\r\n"};
}

// A name the far end offered that stands at the start of bytes: its length, or 0. While the bytes
// end inside a longer one (not complete), nothing is decided yet: wanted says so.
size_t NameAt(std::string_view bytes, const std::vector<std::string>& names, bool complete,
              bool& wanted) {
  size_t longest = 0;
  size_t longestPossible = 0;
  for (const std::string& name : names) {
    if (name.size() > longest && bytes.substr(0, name.size()) == name) {
      longest = name.size();
    } else if (!complete && bytes.size() < name.size() &&
               name.compare(0, bytes.size(), bytes) == 0) {
      longestPossible = std::max(longestPossible, name.size());
    }
  }
  wanted = longestPossible > longest;
  return wanted ? 0 : longest;
}

// Renders bytes from start; returns how many were used. complete: no more bytes will come, so a
// cut sequence is shown as its bytes instead of being held. A name among names is shown as
// Visible shows it, its line ends too.
size_t Render(std::string_view bytes, const host::TerminalTextStyle& style, bool complete,
              std::string& out, const std::vector<std::string>& names = {}) {
  size_t i = 0;
  while (i < bytes.size()) {
    if (!names.empty()) {
      bool wanted = false;
      if (const size_t length = NameAt(bytes.substr(i), names, complete, wanted); length > 0) {
        out += host::TerminalText(bytes.substr(i, length), NameStyle());
        i += length;
        continue;
      }
      if (wanted) return i;
    }
    const size_t used = host::AppendTerminalCharacter(bytes.substr(i), style, complete, out);
    if (used == 0) return i;  // cut: held for the next piece
    i += used;
  }
  return i;
}

// What follows the last '/': rz may show a name without its folders.
std::string_view LastPart(std::string_view name) {
  const size_t slash = name.rfind('/');
  return slash == std::string_view::npos ? std::string_view() : name.substr(slash + 1);
}

}  // namespace

std::string Visible(std::string_view bytes) {
  return host::TerminalText(bytes, NameStyle());
}

void ShowOnTheHostsTerminal(bool utf8) {
  hostUsesUtf8 = utf8;
}

void VisibleStream::KnowNames(const std::vector<std::string>& names) {
  for (const std::string& name : names) {
    // Only a name with a line end renders apart from the stream's own rule.
    if (name.find_first_of("\r\n") == std::string::npos) continue;
    for (std::string_view form : {std::string_view(name), LastPart(name)}) {
      if (form.find_first_of("\r\n") != std::string_view::npos &&
          std::find(names_.begin(), names_.end(), form) == names_.end()) {
        names_.emplace_back(form);
      }
    }
  }
}

std::string VisibleStream::Feed(std::string_view bytes) {
  held_.append(bytes);
  std::string out;
  const size_t used = Render(held_, StreamStyle(), false, out, names_);
  held_.erase(0, used);
  return out;
}

std::string VisibleStream::Finish() {
  std::string out;
  Render(held_, StreamStyle(), true, out, names_);
  held_.clear();
  return out;
}

}  // namespace varlisk::jmodem
