#include "platform/bios/bios_keyboard.h"

#include "platform/bios/bios_data_area.h"

namespace varlisk {
namespace {

// The machine polls devices at every delivery point; the host is asked at most this often: a
// millisecond is far below what a typist notices and keeps a program that runs without waiting
// to a thousand host calls a second.
constexpr int64_t kPumpIntervalMicros = 1000;

}  // namespace

BiosKeyboard::BiosKeyboard(PcHardware& machine, host::KeyInput& input)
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

bool BiosKeyboard::AskHost(Asker asker) {
  const int64_t now = machine_.NowMicros();
  const int64_t deadline = input_.DeadlineMicros();
  const bool due = asker == Asker::kDiscard || lastAskMicros_ < 0 ||
                   now - lastAskMicros_ >= kPumpIntervalMicros ||
                   (deadline >= 0 && now >= deadline) ||
                   (asker == Asker::kProgram && !askedThisStep_);
  if (!due) return false;
  lastAskMicros_ = now;
  askedThisStep_ = true;
  input_.Pump(now);
  return true;
}

void BiosKeyboard::MoveKeys() {
  while (!BufferFull()) {
    const std::optional<host::KeyStroke> key = input_.Take();
    if (!key) break;
    const uint16_t tail = Word(bios_data::kKeyboardTail);
    SetWord(tail, static_cast<uint16_t>(key->ascii | (key->scan << 8)));
    SetWord(bios_data::kKeyboardTail, Next(tail));
  }
}

void BiosKeyboard::Poll() {
  if (AskHost(Asker::kDevicePoll)) MoveKeys();
}

void BiosKeyboard::BeforeWait(bool) {
  askedThisStep_ = false;
}

void BiosKeyboard::AfterWait(bool descriptorQuiet) {
  // The wait just found nothing on the keyboard's descriptor: as good as asking.
  if (!descriptorQuiet) return;
  lastAskMicros_ = machine_.NowMicros();
  askedThisStep_ = true;
}

int BiosKeyboard::WaitDescriptor() const {
  return BufferFull() ? -1 : input_.Descriptor();
}

std::optional<uint16_t> BiosKeyboard::Peek() {
  AskHost(Asker::kProgram);
  MoveKeys();
  if (BufferEmpty()) return std::nullopt;
  return Word(Word(bios_data::kKeyboardHead));
}

std::optional<uint16_t> BiosKeyboard::TakeIfAny() {
  const std::optional<uint16_t> key = Peek();
  if (key) SetWord(bios_data::kKeyboardHead, Next(Word(bios_data::kKeyboardHead)));
  return key;
}

bool BiosKeyboard::Ended() {
  AskHost(Asker::kProgram);
  MoveKeys();
  return BufferEmpty() && input_.Ended();
}

void BiosKeyboard::Discard() {
  AskHost(Asker::kDiscard);
  MoveKeys();
  while (TakeIfAny()) {
  }
}

}  // namespace varlisk
