#pragma once
// The host device of a PC port, opened for a transfer: the one the launcher left open, unless
// another program holds it (the launcher and whatever started it do not count).

#include <string>

namespace varlisk::jmodem {

struct OpenedPort {
  int fd = -1;        // open for reading and writing; -1 when error says why not
  std::string error;  // for the user
};

OpenedPort OpenPortDevice(int port);

}  // namespace varlisk::jmodem
