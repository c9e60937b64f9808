// The terminal's evaluator of parameterised strings over any format an entry could hold: it ends,
// stays within its result's bound, gives the same bytes for the same format and parameters, and
// passes text without a '%' through unchanged.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/host/terminal/terminfo_parameters.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using varlisk::host::ExpandTerminfoParameters;
  using varlisk::host::kLongestParameterResult;
  using varlisk::host::TerminfoParameter;
  if (size < 2) return 0;
  // The first two bytes choose the parameters: numbers near the edges of 32 bits, and a text.
  const int32_t edges[] = {0, 1, -1, 9, 99, 255, 256, INT32_MAX, INT32_MIN, 65536};
  const int32_t first = edges[data[0] % 10];
  const int32_t second = static_cast<int32_t>(data[1]) - 128;
  const std::string_view format(reinterpret_cast<const char*>(data) + 2, size - 2);
  const std::string text(static_cast<size_t>(data[1]) * 32, 'x');
  const TerminfoParameter parameters[] = {first,  second, std::string_view(text), first, second,
                                          second, first,  std::string_view(text), first};
  const std::string result = ExpandTerminfoParameters(format, parameters);
  if (result.size() > kLongestParameterResult) std::abort();
  if (ExpandTerminfoParameters(format, parameters) != result) std::abort();
  if (format.find('%') == std::string_view::npos &&
      result != format.substr(0, kLongestParameterResult)) {
    std::abort();
  }
  return 0;
}
