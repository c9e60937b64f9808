#pragma once
// Fatal run-time errors raised by the libraries (the far-string store's "Out of memory"). The
// libraries know only this interface; the console services implement it with the real failure
// report. Until they install themselves, the plain handler writes the report line to standard
// output and ends the program with exit code 0.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/core/types.h"

namespace varlisk {

// Where a failure happened, shown as four hex digits, a colon, four hex digits.
struct FailureLocation {
  uint16_t segment = 0;
  uint16_t offset = 0;
};

// "<message> in module <module, 8 wide> at address SSSS:OOOO"
Text FormatFailureLine(std::string_view message, std::string_view module, FailureLocation where);

class RuntimeErrors {
 public:
  virtual ~RuntimeErrors() = default;
  // Ends the program; never returns.
  [[noreturn]] virtual void Raise(uint16_t errorNumber, std::string_view message,
                                  std::string_view module, FailureLocation where) = 0;
};

class PlainRuntimeErrors final : public RuntimeErrors {
 public:
  [[noreturn]] void Raise(uint16_t errorNumber, std::string_view message, std::string_view module,
                          FailureLocation where) override;
};

}  // namespace varlisk
