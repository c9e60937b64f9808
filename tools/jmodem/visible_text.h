#pragma once
// Text from the far end (names, lrzsz's messages about them) shown on the user's terminal with
// every control character made visible, so that no byte of it acts as a terminal command.

#include <string>
#include <string_view>

namespace varlisk::jmodem {

// C0 controls and DEL as ^X (ESC is ^[), C1 controls and bytes that are not UTF-8 as \xNN;
// printable UTF-8 stays as it is. Line ends are shown too: a name is one line.
std::string Visible(std::string_view bytes);

// The same rendering for a stream that arrives in pieces, CR and LF kept for the layout of
// progress lines. A UTF-8 sequence cut between two pieces is held for the next one.
class VisibleStream {
 public:
  std::string Feed(std::string_view bytes);
  // What is still held: shown as the bytes it is.
  std::string Finish();

 private:
  std::string held_;
};

}  // namespace varlisk::jmodem
