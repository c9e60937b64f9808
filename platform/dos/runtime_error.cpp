/*
 * Formats the report of a fatal error and, in the plain handler, prints it and ends the program by
 * throwing ProgramExit.
 */
#include "platform/dos/runtime_error.h"

#include <cstdio>

#include "platform/dos/program_exit.h"

namespace varlisk {

Text FormatFailureLine(std::string_view message, std::string_view module, FailureLocation where) {
  char address[16];
  std::snprintf(address, sizeof address, "%04X:%04X", where.segment, where.offset);
  // Cut first, then padded, so the field is 8 characters wide for long, short and empty module
  // names.
  Text moduleField(module.substr(0, 8));
  moduleField.resize(8, ' ');
  Text line(message);
  line += " in module ";
  line += moduleField;
  line += " at address ";
  line += address;
  return line;
}

void PlainRuntimeErrors::Raise(uint16_t, std::string_view message, std::string_view module,
                               FailureLocation where) {
  const Text report = "\n" + FormatFailureLine(message, module, where) + "\n";
  std::fwrite(report.data(), 1, report.size(), stdout);
  // Flushed before the throw, so the report is out whatever the unwinding does.
  std::fflush(stdout);
  EndProcess(0);
}

}  // namespace varlisk
