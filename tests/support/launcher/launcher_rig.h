#pragma once
// The whole launcher in-process on a headless machine: a settings file in a folder of its own,
// scripted keys, scripted peers on COM1 and COM2, a recording command interpreter as COMSPEC,
// and a record of every write the program makes to the UARTs and the 8259.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "launcher/launcher_program.h"
#include "platform/core/io_bus.h"
#include "platform/host/interfaces/display.h"
#include "tests/support/console/console_fakes.h"
#include "tests/support/files/faulty_disk.h"
#include "tests/support/process/recording_program.h"
#include "tests/support/serial/scripted_serial_line.h"

namespace varlisk::testing {

struct LauncherRigOptions {
  // The settings file's bytes; nothing: no VARLISK.DAT.
  std::optional<std::string> settings;
  // Whether a UART answers at COM2's address.
  bool secondPortPresent = true;
};

// The screen as the program showed it at one of its waits.
struct ShownFrame {
  std::vector<uint8_t> cells;
  int cursorRow = 0;  // 1-based
  int cursorColumn = 0;

  std::string RowText(int row) const;
  uint8_t AttributeAt(int row, int column) const;
};

class RecordingDisplay final : public host::Display {
 public:
  void Show(const host::DisplayFrame& frame) override;
  std::vector<ShownFrame> frames;
};

struct PortWrite {
  uint16_t port;
  uint8_t value;
};

class LauncherRig {
 public:
  explicit LauncherRig(const LauncherRigOptions& options);
  ~LauncherRig();
  LauncherRig(const LauncherRig&) = delete;
  LauncherRig& operator=(const LauncherRig&) = delete;

  // Runs the program to its end; its exit code.
  int Run();

  // The first frame shown with the cursor at row, column (a wait there); fails the test when
  // there is none.
  const ShownFrame& FrameWithCursorAt(int row, int column) const;
  // The first frame whose row text contains the text.
  const ShownFrame* FrameShowing(int row, const std::string& text) const;

  // Screen rows and cells, 1-based.
  std::string RowText(int row) const;
  uint8_t AttributeAt(int row, int column) const;
  // The record of the command interpreter's runs: "comspec[/C][line]" per run.
  std::vector<std::string> InterpreterRuns() const;
  // The batch file's bytes, or nothing when there is none.
  std::optional<std::string> BatchFile() const;
  // Writes to a UART's eight registers (base given), in order.
  std::vector<PortWrite> WritesTo(uint16_t base) const;
  std::vector<PortWrite> MaskWrites() const;

  TempFolder folder;
  // The disk DOS's files lie on.
  FaultyDisk disk;
  host::FakeClock clock;
  host::FakeWaiter waiter{clock};
  ScriptedKeys keys;
  RecordingSession session{false, false};
  RecordingDisplay display;
  ScriptedSerialLine* com1 = nullptr;
  ScriptedSerialLine* com2 = nullptr;
  std::vector<PortWrite> writes;
  // Called at every write to the 8259's mask register, after the write.
  std::function<void(uint8_t mask)> onMaskWrite;
  std::unique_ptr<LauncherProgram> program;

 private:
  std::optional<std::string> savedComspec_;
};

}  // namespace varlisk::testing
