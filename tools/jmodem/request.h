#pragma once
// The command line the launcher builds: "S<port> <path>" to send, "R<port> <path>" to receive.
// The port is PC port 1 to 4; its host device is VARLISK_COM<port>, or /dev/ttyS<port-1>.

#include <string>
#include <vector>

namespace varlisk::jmodem {

enum class Direction { kSend, kReceive };

struct Request {
  Direction direction = Direction::kSend;
  std::string word;  // "S1", "R2": the first argument as given
  int port = 1;
  std::string path;  // the DOS path as given
};

struct ParsedRequest {
  bool ok = false;
  Request request;
  std::string error;  // why not, for the user
  // The direction and port were understood, whatever else was wrong.
  bool portKnown = false;
};

ParsedRequest ParseRequest(const std::vector<std::string>& arguments);

// The host device of the port, from the environment; "none" means the port has no device.
std::string DeviceOfPort(int port);

}  // namespace varlisk::jmodem
