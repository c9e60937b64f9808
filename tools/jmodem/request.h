#pragma once
// The command line the launcher builds: "S<port> <path>" to send, "R<port> <path>" to receive.
// The port is PC port 1 to 4; its host device is the launcher's (host::DeviceOfPort).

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

}  // namespace varlisk::jmodem
