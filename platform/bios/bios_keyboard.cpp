#include "platform/bios/bios_keyboard.h"

#include "platform/bios/bios_data_area.h"

namespace varlisk {
namespace {

// The machine polls devices at every delivery point; the host is asked at most this often: a
// millisecond is far below what a typist notices, and spares a busy program a system call at each.
constexpr int64_t kPumpIntervalMicros = 1000;

}  // namespace

BiosKeyboard::BiosKeyboard(Machine& machine, host::KeyInput& input)
    : machine_(machine), input_(input) {
  SetWord(bios_data::kKeyboardBufferStart, bios_data::kKeyboardBuffer);
  SetWord(bios_data::kKeyboardBufferStop, bios_data::kKeyboardBufferEnd);
  SetWord(bios_data::kKeyboardHead, bios_data::kKeyboardBuffer);
  SetWord(bios_data::kKeyboardTail, bios_data::kKeyboardBuffer);
  machine_.cpu.AttachDevice(this);
}

BiosKeyboard::~BiosKeyboard() {
  machine_.cpu.DetachDevice(this);
}

uint16_t BiosKeyboard::Word(uint16_t offset) const {
  return machine_.memory.Read16(bios_data::Address(offset));
}

void BiosKeyboard::SetWord(uint16_t offset, uint16_t value) {
  machine_.memory.Write16(bios_data::Address(offset), value);
}

uint16_t BiosKeyboard::Next(uint16_t offset) const {
  offset = static_cast<uint16_t>(offset + 2);
  return offset >= Word(bios_data::kKeyboardBufferStop) ? Word(bios_data::kKeyboardBufferStart)
                                                        : offset;
}

// One word always stays free, so head == tail means empty: 15 keys fit.
bool BiosKeyboard::BufferFull() const {
  return Next(Word(bios_data::kKeyboardTail)) == Word(bios_data::kKeyboardHead);
}

bool BiosKeyboard::BufferEmpty() const {
  return Word(bios_data::kKeyboardTail) == Word(bios_data::kKeyboardHead);
}

void BiosKeyboard::Fill(bool askHost) {
  const int64_t now = machine_.NowMicros();
  // A key wait asks several times a round (take, ended?) right after the idle step polled the
  // keyboard: the host is asked once per idle step, and at least once per pump interval.
  askHost = askHost || lastPumpMicros_ < 0 || pumpedInIdleStep_ != machine_.idleSteps() ||
            now - lastPumpMicros_ >= kPumpIntervalMicros ||
            (input_.DeadlineMicros() >= 0 && now >= input_.DeadlineMicros());
  if (askHost) {
    lastPumpMicros_ = now;
    pumpedInIdleStep_ = machine_.idleSteps();
    input_.Pump(now);
  }
  while (!BufferFull()) {
    const std::optional<host::KeyStroke> key = input_.Take();
    if (!key) break;
    const uint16_t tail = Word(bios_data::kKeyboardTail);
    SetWord(tail, static_cast<uint16_t>(key->ascii | (key->scan << 8)));
    SetWord(bios_data::kKeyboardTail, Next(tail));
  }
}

void BiosKeyboard::Poll() {
  const int64_t now = machine_.NowMicros();
  const bool deadlineDue = input_.DeadlineMicros() >= 0 && now >= input_.DeadlineMicros();
  if (!deadlineDue && machine_.QuietAtThisStep(input_.Descriptor()) &&
      pumpedInIdleStep_ != machine_.idleSteps()) {
    // The idle wait just found nothing on the keyboard's descriptor: as good as asking.
    lastPumpMicros_ = now;
    pumpedInIdleStep_ = machine_.idleSteps();
    return;
  }
  if (lastPumpMicros_ < 0 || now - lastPumpMicros_ >= kPumpIntervalMicros || deadlineDue) {
    Fill(true);
  }
}

int BiosKeyboard::WaitDescriptor() const {
  return BufferFull() ? -1 : input_.Descriptor();
}

std::optional<uint16_t> BiosKeyboard::Peek() {
  Fill();
  if (BufferEmpty()) return std::nullopt;
  return Word(Word(bios_data::kKeyboardHead));
}

std::optional<uint16_t> BiosKeyboard::TakeIfAny() {
  const std::optional<uint16_t> key = Peek();
  if (key) SetWord(bios_data::kKeyboardHead, Next(Word(bios_data::kKeyboardHead)));
  return key;
}

bool BiosKeyboard::Ended() {
  Fill();
  return BufferEmpty() && input_.Ended();
}

void BiosKeyboard::Discard() {
  Fill(true);
  while (TakeIfAny()) {
  }
}

}  // namespace varlisk
