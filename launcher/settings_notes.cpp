#include "launcher/settings_notes.h"

#include <cstdio>

#include "launcher/port_choice.h"

namespace varlisk {
namespace {

constexpr char kLineFeed = '\n';

// A setting as the user wrote it, code page 437 bytes and control characters as \xNN.
std::string Quoted(const Text& setting) {
  std::string shown = "'";
  for (const char c : setting) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7F) {
      shown += c;
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
      shown += escaped;
    }
  }
  return shown + "'";
}

bool InRateTable(const Text& baudRate) {
  return baudRate == std::to_string(RateFromSetting(baudRate));
}

}  // namespace

std::vector<std::string> SettingsNotes(const LauncherSettings& settings,
                                       const std::string& folder) {
  std::vector<std::string> notes;
  // A line feed can only be inside a setting when the lines do not end with CR: every setting
  // after the first is then missing too, so nothing more is worth saying.
  if (settings.ComPort.find(kLineFeed) != Text::npos) {
    notes.push_back("varlisk: VARLISK.DAT in " + folder +
                    " has lines ended by LF alone and was read as one line; write it with CR LF, "
                    "e.g. `sed -i 's/\\r*$/\\r/' VARLISK.DAT` in that folder");
    return notes;
  }
  if (!InRateTable(settings.BaudRate)) {
    const std::string rate = std::to_string(RateFromSetting(settings.BaudRate));
    const std::string given = settings.BaudRate.empty() ? std::string("an empty rate (line 2)")
                                                        : Quoted(settings.BaudRate);
    notes.push_back("varlisk: VARLISK.DAT: " + given +
                    " is not one of 57600, 38400, 9600, 2400, 1200; " + rate + " was used");
  }
  return notes;
}

}  // namespace varlisk
