#include "farstr/ems_backing.h"

namespace varlisk {

namespace {
// The window for the block in use, and the one a growth copies into.
constexpr uint8_t kWorkPage = 0;
constexpr uint8_t kCopyPage = 1;
}  // namespace

void EmsBacking::Call(uint8_t function, Registers& registers) {
  registers.set_ah(function);
  machine_.cpu.Interrupt(kEmsVector, registers);
}

bool EmsBacking::EmsDetect() {
  const FarPtr handler = machine_.DosGetVector(kEmsVector);
  const uint32_t name = (uint32_t{handler.segment} << 4) + kDeviceNameOffset;
  for (unsigned i = 0; i < state_.managerName.size(); ++i) {
    if (machine_.memory.Read8(name + i) != state_.managerName[i]) return false;
  }
  Registers status;
  Call(ems::kGetStatus, status);
  if (status.ah() != ems::kOk) return false;
  // Without a frame the window would lie wherever BX happens to point, the vector table at
  // segment 0 as likely as anywhere.
  Registers frame;
  Call(ems::kGetPageFrame, frame);
  if (frame.ah() != ems::kOk) return false;
  state_.pageFrame = frame.bx;
  return true;
}

bool EmsBacking::MapPage(uint8_t physicalPage, uint16_t logicalPage, uint16_t handle) {
  Registers registers;
  registers.set_al(physicalPage);
  registers.bx = logicalPage;
  registers.dx = handle;
  Call(ems::kMapHandlePage, registers);
  return registers.ah() == ems::kOk;
}

void EmsBacking::Deallocate(uint16_t handle) {
  Registers release;
  release.dx = handle;
  Call(ems::kDeallocatePages, release);
}

bool EmsBacking::EmsMapBlock(uint8_t k) {
  return MapPage(kWorkPage, state_.blocks[k].location, state_.emsHandle);
}

bool EmsBacking::EmsGrow() {
  const uint16_t n = state_.blockCount;
  Registers answer;
  answer.bx = static_cast<uint16_t>(n + 1);
  Call(ems::kAllocatePages, answer);
  if (answer.ah() != ems::kOk) return false;
  if (n == 0) {
    state_.emsHandle = answer.dx;
    return true;
  }
  // Expanded memory cannot grow a handle in place: the pages move to the new, larger handle.
  const uint16_t previousBefore = state_.previousEmsHandle;
  state_.previousEmsHandle = state_.emsHandle;
  state_.emsHandle = answer.dx;
  const uint32_t frame = uint32_t{state_.pageFrame} << 4;
  for (uint16_t i = 0; i < n; ++i) {
    if (!MapPage(kWorkPage, i, state_.previousEmsHandle) ||
        !MapPage(kCopyPage, i, state_.emsHandle)) {
      // A page that was not copied would be lost with the old handle: keep the old one.
      Deallocate(state_.emsHandle);
      state_.emsHandle = state_.previousEmsHandle;
      state_.previousEmsHandle = previousBefore;
      return false;
    }
    machine_.memory.Move(frame + farstr::kBlockBytes, frame, farstr::kBlockBytes);
  }
  Deallocate(state_.previousEmsHandle);
  return true;
}

void EmsBacking::EmsReleaseAll() {
  Deallocate(state_.emsHandle);
}

}  // namespace varlisk
