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
  Registers frame;
  Call(ems::kGetPageFrame, frame);
  state_.pageFrame = frame.bx;
  return true;
}

void EmsBacking::MapPage(uint8_t physicalPage, uint16_t logicalPage, uint16_t handle) {
  Registers registers;
  registers.set_al(physicalPage);
  registers.bx = logicalPage;
  registers.dx = handle;
  Call(ems::kMapHandlePage, registers);
}

void EmsBacking::EmsMapBlock(uint8_t k) {
  MapPage(kWorkPage, state_.blocks[k].location, state_.emsHandle);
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
  state_.previousEmsHandle = state_.emsHandle;
  state_.emsHandle = answer.dx;
  const uint32_t frame = uint32_t{state_.pageFrame} << 4;
  for (uint16_t i = 0; i < n; ++i) {
    MapPage(kWorkPage, i, state_.previousEmsHandle);
    MapPage(kCopyPage, i, state_.emsHandle);
    machine_.memory.Move(frame + farstr::kBlockBytes, frame, farstr::kBlockBytes);
  }
  Registers release;
  release.dx = state_.previousEmsHandle;
  Call(ems::kDeallocatePages, release);
  return true;
}

void EmsBacking::EmsReleaseAll() {
  Registers release;
  release.dx = state_.emsHandle;
  Call(ems::kDeallocatePages, release);
}

}  // namespace varlisk
