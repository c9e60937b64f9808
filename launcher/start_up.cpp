/*
 * Reads the settings file in chunks, lets SettingsLineReader cut them into lines, keeps up to 100
 * of these as far strings under numbered handles and fetches the first five back as the settings.
 * LoadSettings has to run before ApplyColorScheme, which looks only at the colour flag filled in
 * there. The console, the DOS services and the string store are held by reference and must outlive
 * the object.
 */
#include "launcher/start_up.h"

#include "launcher/console/dos_error_messages.h"
#include "launcher/console/failure_sites.h"
#include "launcher/screen_places.h"
#include "launcher/settings_lines.h"

namespace varlisk {
namespace {

// Open for reading only, in compatibility mode, as a sequential input file is opened.
constexpr uint8_t kOpenForInput = 0x00;
// What one DOS read asks for.
constexpr size_t kReadChunk = 512;
constexpr uint16_t kExpandedMemoryOff = 0;

}  // namespace

StartUp::StartUp(Console& console, DosFiles& dosFiles, FarStringStore& farStrings, Farstrq& farstrq)
    : console_(console), dosFiles_(dosFiles), farStrings_(farStrings), farstrq_(farstrq) {}

void StartUp::StoreLine(const Text& line) {
  // The table has no entry beyond 100; the reader stops there, and so does this.
  if (lineCount_ >= static_cast<int16_t>(kLineHandleEntries - 1)) return;
  FarStringHandle handle = 0;
  farstrq_.FarStrPut(handle, line);
  ++lineCount_;
  lineHandles_[static_cast<size_t>(lineCount_)] = handle;
}

void StartUp::LoadSettings() {
  console_.ClearScreen();
  // A file with fewer than five lines leaves 0 in the missing entries, and the fetches at the end
  // read those entries regardless.
  lineHandles_.fill(0);
  farStrings_.FarStrInit(kExpandedMemoryOff);
  lineCount_ = 0;

  const DosResult<uint16_t> opened = dosFiles_.Open(kSettingsFileName, kOpenForInput);
  if (!opened.ok()) {
    console_.FailInLauncher(MessageForDosError(opened.error), failure_site::kSettingsOpen);
  }
  const uint16_t handle = opened.value;
  SettingsLineReader reader;
  std::array<uint8_t, kReadChunk> buffer{};
  while (!reader.done()) {
    const DosResult<uint16_t> read = dosFiles_.Read(handle, buffer);
    if (!read.ok()) {
      // FailInLauncher is not expected to come back, so the file has to be closed before it.
      dosFiles_.Close(handle);
      console_.FailInLauncher(MessageForDosError(read.error), failure_site::kSettingsRead);
    }
    if (read.value == 0) break;
    reader.Feed(std::string_view(reinterpret_cast<const char*>(buffer.data()), read.value));
    for (const Text& line : reader.TakeLines()) StoreLine(line);
  }
  // No more bytes will come; lines the reader has ready after this still need a last take.
  reader.Finish();
  for (const Text& line : reader.TakeLines()) StoreLine(line);
  dosFiles_.Close(handle);

  settings_.ComPort = farStrings_.FarStrFetch(lineHandles_[1]);
  settings_.BaudRate = farStrings_.FarStrFetch(lineHandles_[2]);
  settings_.DownloadPath = farStrings_.FarStrFetch(lineHandles_[3]);
  settings_.UploadPath = farStrings_.FarStrFetch(lineHandles_[4]);
  settings_.ColorFlag = farStrings_.FarStrFetch(lineHandles_[5]);
}

void StartUp::ApplyColorScheme() {
  if (settings_.ColorFlag == "TRUE") {
    console_.SetTextMode(/*colourBurst=*/false, screen_place::kSchemeDisplayPage);
    console_.SetColors(colour::kBrightWhite, colour::kBlue);
    console_.ClearScreen();
  }
  if (settings_.ColorFlag == "FALSE") {
    console_.SetTextMode(/*colourBurst=*/true);
    console_.SetColors(colour::kWhite, colour::kBlack);
    console_.ClearScreen();
  }
}

}  // namespace varlisk
