#pragma once
// terminfo's language of parameterised strings: a capability such as the cursor move or a colour
// is a small stack program over up to nine parameters, evaluated here into the bytes to send.
// An entry comes from outside the program, so any format (damaged, hostile or cut short) gives a
// bounded result in one pass over it: no code jumps back, the stack and the variables have fixed
// sizes, and the result stops at kLongestParameterResult bytes.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

namespace varlisk::host {

// A number, or a text (for %s and %l).
struct TerminfoParameter {
  TerminfoParameter(int32_t value) : number(value) {}  // NOLINT: a number is the usual case
  TerminfoParameter(std::string_view value) : text(value), isText(true) {}  // NOLINT

  int32_t number = 0;
  std::string_view text;
  bool isText = false;
};

inline constexpr size_t kLongestParameterResult = 4096;
// A field wider (or more precise) than this is printed as if it had no width (or precision).
inline constexpr int kWidestParameterField = 1000;

// The format with its parameters put in (%p1 to %p9; a parameter not given is 0). What the
// language leaves open is decided so:
// - a pop from the empty stack gives 0 (an empty text for %s and %l); a push onto the full
//   stack (20 values) is lost;
// - a code the language does not have (%z, %p0, %Pa1, a lone '%' at the end) is left out, and so
//   is the number of a "%{" without its digits; a "%'c" without its closing quote is the constant
//   c all the same;
// - a condition without its "%;" runs to the end of the format;
// - %c sends the value's low byte, 0 as 0x80 (a NUL would end the capability for C readers);
// - numbers are 32 bits and wrap (the least number over -1 is itself); a division or a
//   remainder by 0 gives 0;
// - %i adds 1 to the first two parameters once, however often it stands;
// - the variables start at 0 in every evaluation.
std::string ExpandTerminfoParameters(std::string_view format,
                                     std::span<const TerminfoParameter> parameters);
inline std::string ExpandTerminfoParameters(std::string_view format,
                                            std::initializer_list<TerminfoParameter> parameters) {
  return ExpandTerminfoParameters(
      format, std::span<const TerminfoParameter>(parameters.begin(), parameters.size()));
}

}  // namespace varlisk::host
