#pragma once
// Names on their way to the host (files opened, arguments of child programs): the system's own
// texts are code page 437, the host's names are in the host's encoding. Under a UTF-8 locale each
// byte outside ASCII becomes the UTF-8 of its CP437 character, except where the bytes already
// form a UTF-8 character (a settings line written by a UTF-8 editor): those stay as they are, so
// that a name typed on a UTF-8 terminal and the same name written into VARLISK.DAT reach the same
// host name. Converting twice changes nothing. Under any other locale the bytes go as they are,
// as the terminal sent them.

#include <string>
#include <string_view>

#include "platform/host/text/utf8.h"

namespace varlisk::host {

std::string HostName(std::string_view dosName, bool hostUsesUtf8);
inline std::string HostName(std::string_view dosName) {
  return HostName(dosName, HostUsesUtf8());
}

}  // namespace varlisk::host
