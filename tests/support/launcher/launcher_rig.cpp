/*
 * Wires a LauncherProgram to fakes that the rig owns, then answers questions about what it showed,
 * wrote and started. Frames are copied into display.frames at each Show, and port writes reach
 * writes through an observer on the machine's bus. The wiring holds pointers to the rig's members,
 * so the program must not outlive them. COMSPEC belongs to the whole test process, so the
 * constructor replaces it and the destructor puts it back.
 */
#include "tests/support/launcher/launcher_rig.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace varlisk::testing {

std::string ShownFrame::RowText(int row) const {
  std::string text;
  for (int column = 1; column <= 80; ++column) {
    // Cells are pairs of character and attribute, 80 to a row. Row 2, column 3 is cell 82, so its
    // character is at index 164 and its attribute at 165.
    text += static_cast<char>(cells[((row - 1) * 80 + column - 1) * 2]);
  }
  return text;
}

uint8_t ShownFrame::AttributeAt(int row, int column) const {
  return cells[((row - 1) * 80 + column - 1) * 2 + 1];
}

void RecordingDisplay::Show(const host::DisplayFrame& frame) {
  // The cells are copied so that each frame keeps its own picture, and the cursor goes from
  // 0-based to 1-based.
  frames.push_back(ShownFrame{std::vector<uint8_t>(frame.cells.begin(), frame.cells.end()),
                              frame.cursorRow + 1, frame.cursorColumn + 1});
}

const ShownFrame& LauncherRig::FrameWithCursorAt(int row, int column) const {
  for (const ShownFrame& frame : display.frames) {
    if (frame.cursorRow == row && frame.cursorColumn == column) return frame;
  }
  throw std::runtime_error("no frame was shown with the cursor at " + std::to_string(row) + "," +
                           std::to_string(column));
}

const ShownFrame* LauncherRig::FrameShowing(int row, const std::string& text) const {
  for (const ShownFrame& frame : display.frames) {
    // The pointer leads into display.frames, so a later Show that grows the vector can leave it
    // dangling.
    if (frame.RowText(row).find(text) != std::string::npos) return &frame;
  }
  return nullptr;
}

LauncherRig::LauncherRig(const LauncherRigOptions& options) {
  if (options.settings) WriteFile(folder / "VARLISK.DAT", *options.settings);
  WriteRecordingProgram(folder / "comspec", RecordingProgram("comspec"), folder / "runs");
  // savedComspec_ stays empty when the variable was not set, which tells the destructor to unset
  // it rather than restore a value.
  if (const char* comspec = std::getenv("COMSPEC")) savedComspec_ = comspec;
  setenv("COMSPEC", (folder / "comspec").c_str(), 1);

  LauncherWiring wiring;
  wiring.clock = &clock;
  wiring.waiter = &waiter;
  wiring.keys = &keys;
  wiring.display = &display;
  wiring.session = &session;
  wiring.files.currentDirectory = folder.path().string();
  wiring.files.disk = &disk;
  // Copied so that the callback holds the value itself; options belongs to the caller and need not
  // outlive this constructor.
  const bool secondPort = options.secondPortPresent;
  wiring.serialPorts = [this, secondPort](Machine& machine) {
    std::array<std::unique_ptr<host::SerialLine>, 4> lines;
    auto first = std::make_unique<ScriptedSerialLine>(clock);
    // Ownership moves to SerialPorts below, so com1 and com2 are only views, valid while those
    // ports live.
    com1 = first.get();
    lines[0] = std::move(first);
    if (secondPort) {
      auto second = std::make_unique<ScriptedSerialLine>(clock);
      com2 = second.get();
      lines[1] = std::move(second);
    }
    machine.io.SetObserver([this](const IoAccess& access) {
      if (!access.write) return;
      // Recorded before the callback runs, so onMaskWrite already finds this write in the list.
      writes.push_back(PortWrite{access.port, access.value});
      if (access.port == 0x21 && onMaskWrite) onMaskWrite(access.value);
    });
    return std::make_unique<SerialPorts>(machine, std::move(lines));
  };
  program = std::make_unique<LauncherProgram>(wiring);
}

LauncherRig::~LauncherRig() {
  // The program goes while the rig's COMSPEC is still set and the members it points to still
  // exist.
  program.reset();
  if (savedComspec_) {
    setenv("COMSPEC", savedComspec_->c_str(), 1);
  } else {
    unsetenv("COMSPEC");
  }
}

int LauncherRig::Run() {
  return program->Run();
}

std::string LauncherRig::RowText(int row) const {
  std::string text;
  for (int column = 1; column <= 80; ++column) {
    // This reads the screen as it stands now, not a recorded frame; ReadCell counts from 0.
    text += static_cast<char>(
        program->bios.video
            .ReadCell(0, static_cast<uint8_t>(row - 1), static_cast<uint8_t>(column - 1))
            .character);
  }
  return text;
}

uint8_t LauncherRig::AttributeAt(int row, int column) const {
  return program->bios.video
      .ReadCell(0, static_cast<uint8_t>(row - 1), static_cast<uint8_t>(column - 1))
      .attribute;
}

std::vector<std::string> LauncherRig::InterpreterRuns() const {
  return ReadRecord(folder / "runs");
}

std::optional<std::string> LauncherRig::BatchFile() const {
  std::ifstream in(folder / "VARGET.BAT", std::ios::binary);
  // A missing file gives nothing, while an empty one gives an empty string.
  if (!in) return std::nullopt;
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::vector<PortWrite> LauncherRig::WritesTo(uint16_t base) const {
  std::vector<PortWrite> to;
  for (const PortWrite& w : writes) {
    // For a base of 0x3F8 this takes ports 0x3F8 to 0x3FF.
    if (w.port >= base && w.port < base + 8) to.push_back(w);
  }
  return to;
}

std::vector<PortWrite> LauncherRig::MaskWrites() const {
  std::vector<PortWrite> to;
  for (const PortWrite& w : writes) {
    if (w.port == 0x21) to.push_back(w);
  }
  return to;
}

}  // namespace varlisk::testing
