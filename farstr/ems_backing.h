#pragma once
// The far-string store's blocks as logical pages of expanded memory, all under one EMS handle:
// block k is logical page k, reached through physical page 0 of the manager's page frame.
// Physical page 1 is used only while a growth copies the pages to a larger handle.

#include <cstdint>

#include "farstr/far_string_state.h"
#include "platform/dos/machine.h"
#include "platform/ems/ems_interface.h"

namespace varlisk {

class EmsBacking {
 public:
  static constexpr uint8_t kEmsVector = ems::kVector;
  static constexpr uint16_t kDeviceNameOffset = ems::kHeaderNameOffset;

  EmsBacking(Machine& machine, FarStrState& state) : machine_(machine), state_(state) {}

  // A manager named managerName behind vector 67h that answers Get Status and Get Page Frame
  // Address with 0; records pageFrame when it is usable. Allocates nothing.
  bool EmsDetect();
  // Block k then lies at offset 0 of the pageFrame segment. False when the manager refuses the
  // map: the window then shows whatever it showed before, and nothing may be read or written.
  bool EmsMapBlock(uint8_t k);
  // Adds logical page blockCount (which is its location): a first page under a new handle, or
  // every page copied to a new handle one page larger. False when the manager refuses the pages
  // or a map of the copy, with the current handle, its pages and their contents untouched.
  bool EmsGrow();
  // Deallocate Pages for emsHandle.
  void EmsReleaseAll();

 private:
  // Interrupt 67h with the function in AH; the answer comes back in registers.
  void Call(uint8_t function, Registers& registers);
  bool MapPage(uint8_t physicalPage, uint16_t logicalPage, uint16_t handle);
  void Deallocate(uint16_t handle);

  Machine& machine_;
  FarStrState& state_;
};

}  // namespace varlisk
