/*
 * Builds the machine in order of dependence: the hardware, DOS's memory manager on its memory,
 * then the heap on that manager.
 */
#include "platform/dos/machine.h"

namespace varlisk {

Machine::Machine(const MachineSettings& settings, host::Clock* clock, host::Waiter* waiter)
    : PcHardware(clock, waiter),
      dosMemory(memory, settings.memory),
      heap(dosMemory, settings.memory.programParagraphs) {}

}  // namespace varlisk
