#pragma once
// The whole program in one place: the machine and every device and library the launcher owns,
// wired together, and the program's straight line from start-up to its end. main() builds it on
// the real terminal; tests build it on a headless machine with fakes and run it in-process.

#include <functional>
#include <memory>

#include "farstr/far_string_store.h"
#include "farstr/farstrq.h"
#include "files/file_layer.h"
#include "files/fileq.h"
#include "launcher/console/console.h"
#include "launcher/launcher.h"
#include "launcher/start_up.h"
#include "platform/bios/bios.h"
#include "platform/devices/serial_ports.h"
#include "platform/dos/dos_exec.h"
#include "platform/dos/dos_files.h"
#include "platform/dos/machine.h"
#include "platform/host/interfaces/clock.h"
#include "platform/host/interfaces/display.h"
#include "platform/host/interfaces/input.h"
#include "platform/host/interfaces/waiter.h"
#include "platform/host/terminal/terminal.h"
#include "serial/tcq.h"
#include "serial/uart_driver.h"

namespace varlisk {

// What the program runs on. Null pointers: the host's clock and poll, no display, no keys, no
// terminal.
struct LauncherWiring {
  MachineSettings machine;
  host::Clock* clock = nullptr;
  host::Waiter* waiter = nullptr;
  BiosSettings bios;
  host::Display* display = nullptr;
  host::KeyInput* keys = nullptr;
  host::TerminalSession* session = nullptr;
  DosFileSettings files;
  DosExecSettings exec;
  // Builds the PC's serial hardware; none given: the UARTs on the host devices that
  // VARLISK_COM1 to VARLISK_COM4 name.
  std::function<std::unique_ptr<SerialPorts>(Machine&)> serialPorts;
};

class LauncherProgram {
 public:
  explicit LauncherProgram(const LauncherWiring& wiring = {});
  LauncherProgram(const LauncherProgram&) = delete;
  LauncherProgram& operator=(const LauncherProgram&) = delete;

  // Runs the program to its end and gives its exit code.
  int Run();

 private:
  host::DetachedSession detached_;

 public:
  Machine machine;
  Bios bios;
  DosFiles dosFiles;
  DosExec dosExec;
  Console console;
  FarStringStore farStrings;
  Farstrq farstrq;
  StartUp startUp;
  std::unique_ptr<SerialPorts> serialPorts;
  UartDriver uart;
  Tcq tcq;
  FileLayer fileLayer;
  Fileq fileq;
  Launcher launcher;

 private:
  // The program's line; it ends through the exit path.
  [[noreturn]] void Main();
};

}  // namespace varlisk
