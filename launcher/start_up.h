#pragma once
// The launcher's first steps: clear the screen, read VARLISK.DAT line by line into the far-string
// store, take lines 1 to 5 as the settings, and apply the colour scheme line 5 chooses.

#include <array>
#include <cstdint>

#include "farstr/far_string_store.h"
#include "farstr/farstrq.h"
#include "launcher/console/console.h"
#include "launcher/settings.h"
#include "platform/dos/dos_files.h"

namespace varlisk {

class StartUp {
 public:
  static constexpr const char* kSettingsFileName = "VARLISK.DAT";
  // Entry k holds the handle of line k; entry 0 is never written.
  static constexpr size_t kLineHandleEntries = 101;

  StartUp(Console& console, DosFiles& dosFiles, FarStringStore& farStrings, Farstrq& farstrq);

  // Steps 1 to 7; does not return when the settings file cannot be opened.
  void LoadSettings();
  // Step 8: "TRUE" white on blue in mode 2, "FALSE" white on black in mode 3, anything else
  // nothing.
  void ApplyColorScheme();

  const LauncherSettings& settings() const { return settings_; }
  const std::array<FarStringHandle, kLineHandleEntries>& LineHandles() const {
    return lineHandles_;
  }
  int16_t lineCount() const { return lineCount_; }

 private:
  void StoreLine(const Text& line);

  Console& console_;
  DosFiles& dosFiles_;
  FarStringStore& farStrings_;
  Farstrq& farstrq_;
  std::array<FarStringHandle, kLineHandleEntries> lineHandles_{};
  int16_t lineCount_ = 0;
  LauncherSettings settings_;
};

}  // namespace varlisk
