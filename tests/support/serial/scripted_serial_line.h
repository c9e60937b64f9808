#pragma once
// A scripted peer on the far end of a UART's line, on the machine's (fake) clock: the test
// injects characters (with line errors if it likes) and modem-status changes, each due now or
// at a set time, and reads back what the UART sent, when, and how the line was set.

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/interfaces/clock.h"
#include "platform/host/interfaces/serial_line.h"

namespace varlisk::testing {

class ScriptedSerialLine final : public host::SerialLine {
 public:
  struct Sent {
    uint8_t value;
    int64_t micros;
  };

  explicit ScriptedSerialLine(const host::Clock& clock) : clock_(clock) {}

  // Before the UART's first access: whether a device is there, and what opening it finds.
  bool present = true;
  host::LineFound found{host::LineSettings{}, host::ModemControl{true, true}, std::nullopt};
  // What the device did not take, as a host line says it.
  std::string settingsProblem;

  // The peer sends; atMicros < 0 means at once.
  void Inject(std::string_view bytes, int64_t atMicros = -1);
  void InjectChar(uint8_t value, uint8_t errors = 0, int64_t atMicros = -1);
  void InjectBreak(int64_t atMicros = -1);
  void SetModemStatus(const host::ModemStatus& status, int64_t atMicros = -1);
  // From this (fake) time on, a Poll throws std::runtime_error: a program that waits for ever
  // (for room that never comes) ends the test instead of hanging it.
  void SetTimeLimit(int64_t micros) { timeLimitMicros_ = micros; }
  // A host whose buffers are full holds the UART's transmitter.
  void SetReadyToTransmit(bool ready) { readyToTransmit_ = ready; }

  const std::vector<Sent>& sent() const { return sent_; }
  std::string SentBytes() const;
  void ClearSent() { sent_.clear(); }
  const std::vector<host::LineSettings>& settingsApplied() const { return settingsApplied_; }
  const std::vector<host::ModemControl>& controlChanges() const { return controlChanges_; }
  host::ModemControl control() const { return control_; }
  size_t waitingToArrive() const { return incoming_.size(); }
  uint64_t charactersTaken() const { return taken_; }
  int opens() const { return opens_; }
  int engagements() const { return engagements_; }

  bool Open(host::LineFound& found) override;
  std::string SettingsProblem() const override { return settingsProblem; }
  void Engage() override { ++engagements_; }
  void Apply(const host::LineSettings& settings) override { settingsApplied_.push_back(settings); }
  void SetModemControl(const host::ModemControl& control) override;
  host::ModemStatus ReadModemStatus() override;
  size_t Receive(host::ReceivedChar* out, size_t room) override;
  bool ReadyToTransmit() const override { return readyToTransmit_; }
  void Transmit(uint8_t value) override { sent_.push_back(Sent{value, clock_.NowMicros()}); }
  int64_t NextDeadlineMicros() const override;
  void Poll() override;
  int64_t NextArrivalMicros() const override {
    return incoming_.empty() ? -1 : incoming_.front().dueMicros;
  }

 private:
  struct Incoming {
    host::ReceivedChar received;
    int64_t dueMicros;
  };
  struct StatusChange {
    host::ModemStatus status;
    int64_t dueMicros;
  };
  int64_t Due(int64_t atMicros) const { return atMicros < 0 ? clock_.NowMicros() : atMicros; }
  void ApplyDueStatus();

  const host::Clock& clock_;
  std::deque<Incoming> incoming_;
  std::deque<StatusChange> statusChanges_;
  host::ModemStatus status_ = host::kNoModemLines;
  host::ModemControl control_{};
  bool readyToTransmit_ = true;
  std::vector<Sent> sent_;
  std::vector<host::LineSettings> settingsApplied_;
  std::vector<host::ModemControl> controlChanges_;
  int64_t timeLimitMicros_ = -1;
  uint64_t taken_ = 0;
  int opens_ = 0;
  int engagements_ = 0;
};

}  // namespace varlisk::testing
