/*
 * Gives its callers one shared HostDisk, made on the first call.
 */
#include "platform/host/files/host_disk.h"

namespace varlisk::host {

HostDisk& TheHostDisk() {
  static HostDisk disk;
  return disk;
}

}  // namespace varlisk::host
