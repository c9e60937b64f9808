/*
 * Gives the two quiet limits, 10 s to receive and 60 s to send, with the environment read again at
 * each call.
 */
#include "tools/jmodem/transfer_limits.h"

#include <cstdlib>
#include <optional>
#include <string>

namespace varlisk::jmodem {

namespace {

constexpr std::chrono::milliseconds kReceiveQuiet = std::chrono::seconds(10);
constexpr std::chrono::milliseconds kSendQuiet = std::chrono::seconds(60);

std::optional<std::chrono::milliseconds> SetForTests() {
  const char* value = std::getenv("VARLISK_JMODEM_QUIET_MS");
  if (value == nullptr || *value == '\0') return std::nullopt;
  char* end = nullptr;
  const long millis = std::strtol(value, &end, 10);
  // The whole value must be a positive number: "500ms" leaves end at 'm' and is passed over, as 0
  // is, so the defaults stand.
  if (*end != '\0' || millis <= 0) return std::nullopt;
  return std::chrono::milliseconds(millis);
}

}  // namespace

std::chrono::milliseconds ReceiveQuietLimit() {
  return SetForTests().value_or(kReceiveQuiet);
}

std::chrono::milliseconds SendQuietLimit() {
  return SetForTests().value_or(kSendQuiet);
}

}  // namespace varlisk::jmodem
