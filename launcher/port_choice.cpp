/*
 * Setting texts must match a whole number's text: " 2" gives port 1, "09600" gives 57600.
 */
#include "launcher/port_choice.h"

namespace varlisk {

int16_t PortFromSetting(const Text& comPort) {
  return comPort == "2" ? 2 : 1;
}

int32_t RateFromSetting(const Text& baudRate) {
  for (int32_t rate : {57600, 38400, 9600, 2400, 1200}) {
    if (baudRate == std::to_string(rate)) return rate;
  }
  return 57600;
}

}  // namespace varlisk
