/*
 * Opens the port first and then gives it framing and rate, all from the settings or fixed values.
 * Both ways out below close it again, but only ExitLauncher also clears the screen and ends the
 * program.
 */
#include "launcher/launcher.h"
#include "launcher/port_choice.h"

namespace varlisk {

void Launcher::SetUpComPort() {
  int16_t port = PortFromSetting(settings_.ComPort);
  int16_t receiveSize = kRingSize;
  int16_t transmitSize = kRingSize;
  tcq_.ComOpen(port, receiveSize, transmitSize, status_);
  Text parity = "N";
  int16_t dataBits = 8;
  int16_t stopBits = 1;
  tcq_.ComSetFraming(parity, dataBits, stopBits);
  const int32_t rate = RateFromSetting(settings_.BaudRate);
  uart_.UartSetRate(rate);
}

void Launcher::ExitLauncher() {
  console_.ClearScreen();
  fileq_.CloseAllFiles();
  tcq_.ComClose();
  console_.EndProgram();
}

void Launcher::ReleasePort() {
  tcq_.ComClose();
}

}  // namespace varlisk
