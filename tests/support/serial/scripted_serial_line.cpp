/*
 * Plays the far end of a serial line from two queues, characters and modem-status changes, each
 * entry stamped with a due time on the fake clock. The test fills them, and the reading calls take
 * from the front what has come due. Entries must be added in order of time, as one behind a later
 * entry waits for it.
 */
#include "tests/support/serial/scripted_serial_line.h"

#include <stdexcept>

namespace varlisk::testing {

void ScriptedSerialLine::Inject(std::string_view bytes, int64_t atMicros) {
  for (const char c : bytes) InjectChar(static_cast<uint8_t>(c), 0, atMicros);
}

void ScriptedSerialLine::InjectChar(uint8_t value, uint8_t errors, int64_t atMicros) {
  // Due settles the time now: with the clock at 500, an atMicros of -1 is stored as 500.
  incoming_.push_back(Incoming{host::ReceivedChar{value, errors}, Due(atMicros)});
}

void ScriptedSerialLine::InjectBreak(int64_t atMicros) {
  // A break reads as a NUL with a framing error, as the receiver sees it.
  InjectChar(0, host::line_error::kBreak | host::line_error::kFraming, atMicros);
}

void ScriptedSerialLine::SetModemStatus(const host::ModemStatus& status, int64_t atMicros) {
  statusChanges_.push_back(StatusChange{status, Due(atMicros)});
}

std::string ScriptedSerialLine::SentBytes() const {
  std::string bytes;
  for (const Sent& s : sent_) bytes.push_back(static_cast<char>(s.value));
  return bytes;
}

bool ScriptedSerialLine::Open(host::LineFound& opened) {
  // Counted before the check, so opens() includes tries that found no device.
  ++opens_;
  if (!present) return false;
  opened = found;
  control_ = found.control;
  return true;
}

void ScriptedSerialLine::SetModemControl(const host::ModemControl& control) {
  control_ = control;
  controlChanges_.push_back(control);
}

void ScriptedSerialLine::ApplyDueStatus() {
  const int64_t now = clock_.NowMicros();
  // Every change already due is used up and the last one stands: with changes due at 100 and 200,
  // a read at 250 sees only the second.
  while (!statusChanges_.empty() && statusChanges_.front().dueMicros <= now) {
    status_ = statusChanges_.front().status;
    statusChanges_.pop_front();
  }
}

host::ModemStatus ScriptedSerialLine::ReadModemStatus() {
  ApplyDueStatus();
  return status_;
}

size_t ScriptedSerialLine::Receive(host::ReceivedChar* out, size_t room) {
  const int64_t now = clock_.NowMicros();
  size_t count = 0;
  // Characters that are due but find no room stay queued for the next call.
  while (count < room && !incoming_.empty() && incoming_.front().dueMicros <= now) {
    out[count++] = incoming_.front().received;
    incoming_.pop_front();
  }
  taken_ += count;
  return count;
}

void ScriptedSerialLine::Poll() {
  if (timeLimitMicros_ >= 0 && clock_.NowMicros() > timeLimitMicros_) {
    throw std::runtime_error("the machine ran past the scripted line's time limit");
  }
}

int64_t ScriptedSerialLine::NextDeadlineMicros() const {
  // Arrivals are reported apart (NextArrivalMicros): the UART takes them only with room.
  int64_t next = -1;
  const int64_t now = clock_.NowMicros();
  // Only a change still ahead is a deadline: one due at 300 gives 300 while the clock is at 100,
  // but -1 once it reaches 300, when ReadModemStatus will take it.
  if (!statusChanges_.empty() && statusChanges_.front().dueMicros > now &&
      (next < 0 || statusChanges_.front().dueMicros < next)) {
    next = statusChanges_.front().dueMicros;
  }
  return next;
}

}  // namespace varlisk::testing
