/*
 * Both lines are joined as they stand, so port "2", path "C:\UP\" and name "A.TXT" give "JMODEM S2
 * C:\UP\A.TXT".
 */
#include "launcher/jmodem_command.h"

namespace varlisk {

Text SendCommandLine(const Text& comPort, const Text& uploadPath, const Text& name) {
  return "JMODEM" + Text(" S") + comPort + " " + uploadPath + name;
}

Text ReceiveCommandLine(const Text& comPort, const Text& downloadPath, const Text& name) {
  return "JMODEM" + Text(" R") + comPort + " " + downloadPath + name;
}

}  // namespace varlisk
