/*
 * Holds one HostDisk, created on first use and returned by reference.
 */
#include "platform/host/host_disk.h"

namespace varlisk::host {

HostDisk& TheHostDisk() {
  static HostDisk disk;
  return disk;
}

}  // namespace varlisk::host
