/*
 * Packs the failed request into AH, AL and DI, raises the interrupt and turns the AL that comes
 * back into a CriticalAction. Carrying out the retry, abort or failure is left to the caller.
 */
#include "platform/dos/critical_error.h"

namespace varlisk {

CriticalAction RaiseCriticalError(Cpu& cpu, uint8_t errorNumber,
                                  const CriticalErrorRequest& request, bool allowedBitsKnown) {
  uint8_t flags = request.dataArea ? kCriticalAreaData : kCriticalAreaDirectory;
  if (request.write) flags |= kCriticalWriteOperation;
  if (allowedBitsKnown) {
    flags |= kCriticalFailAllowed | kCriticalRetryAllowed;
    if (request.ignoreAllowed) flags |= kCriticalIgnoreAllowed;
  }
  Registers registers;
  registers.set_ah(flags);
  registers.set_al(kCriticalDriveC);
  registers.di = errorNumber;
  cpu.Interrupt(kCriticalErrorVector, registers);
  const uint8_t answer = registers.al();
  // Tested before the cast, so that only 0 to 3 ever become a CriticalAction.
  if (answer > static_cast<uint8_t>(CriticalAction::kFail)) return CriticalAction::kFail;
  const auto action = static_cast<CriticalAction>(answer);
  // DOS turns an answer the request does not allow into fail.
  if (action == CriticalAction::kIgnore && !request.ignoreAllowed) return CriticalAction::kFail;
  return action;
}

}  // namespace varlisk
