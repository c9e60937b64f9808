#include "launcher/launcher_program.h"

#include "launcher/port_choice.h"
#include "launcher/port_notice.h"
#include "launcher/settings_notes.h"
#include "platform/dos/program_exit.h"
#include "platform/host/files/host_files.h"

namespace varlisk {

LauncherProgram::LauncherProgram(const LauncherWiring& wiring)
    : machine(wiring.machine, wiring.clock, wiring.waiter),
      bios(machine, wiring.bios, wiring.display, wiring.keys),
      dosFiles(machine, wiring.files),
      dosExec(machine, wiring.exec),
      console(machine, bios, dosExec, wiring.session ? *wiring.session : detached_),
      farStrings(machine),
      farstrq(machine, farStrings),
      startUp(console, dosFiles, farStrings, farstrq),
      serialPorts(wiring.serialPorts ? wiring.serialPorts(machine)
                                     : std::make_unique<SerialPorts>(machine)),
      uart(machine),
      tcq(machine, uart),
      fileLayer(machine, dosFiles),
      fileq(fileLayer, machine, dosFiles),
      launcher(console, tcq, uart, fileq, fileLayer, startUp.settings()) {
  // A failure or break report must not leave the port's interrupt handler attached.
  console.SetBeforeReport([this] { launcher.ReleasePort(); });
  // The host's own call, not the standard library's file-system paths: those would bring the
  // whole stream and locale machinery into a program that starts at every use.
  console.SetFilesFolder(wiring.files.currentDirectory.empty() ? host::HostCurrentFolder()
                                                               : wiring.files.currentDirectory);
  launcher.SetPortNote([this](int16_t port) { return PortNoteAfterExit(*serialPorts, port); });
}

int LauncherProgram::Run() {
  int exitCode = 0;
  try {
    Main();
  } catch (const ProgramExit& exit) {
    exitCode = exit.exitCode;
  }
  // However the run ended: a rate the device would not run explains a transfer that failed.
  if (std::string note =
          PortSettingsNote(*serialPorts, PortFromSetting(startUp.settings().ComPort));
      !note.empty()) {
    console.NoteAfterExit(std::move(note));
  }
  return exitCode;
}

void LauncherProgram::Main() {
  startUp.LoadSettings();
  for (std::string& note : SettingsNotes(startUp.settings(), console.filesFolder())) {
    console.NoteAfterExit(std::move(note));
  }
  if (std::string note =
          DefaultDeviceNote(*serialPorts, PortFromSetting(startUp.settings().ComPort));
      !note.empty()) {
    console.NoteAfterExit(std::move(note));
  }
  startUp.ApplyColorScheme();
  launcher.ShowMainScreen();
}

}  // namespace varlisk
