#pragma once
// The five settings of VARLISK.DAT, lines 1 to 5, exactly as read: no trimming, no case folding.

#include "platform/core/types.h"

namespace varlisk {

struct LauncherSettings {
  Text ComPort;       // "2" selects the second port, anything else the first
  Text BaudRate;      // "57600", "38400", "9600", "2400" or "1200"
  Text DownloadPath;  // put in front of every name to receive
  Text UploadPath;    // put in front of the name to send
  Text ColorFlag;     // "TRUE" or "FALSE": the colour scheme
};

}  // namespace varlisk
