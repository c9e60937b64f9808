#include "tools/jmodem/exit_status.h"

#include "tools/jmodem/user_messages.h"

namespace varlisk::jmodem {

int Refuse(const std::string& why) {
  Say(why);
  LetTheUserRead();
  return kExitRefused;
}

int Fail(const std::string& why) {
  Say(why);
  LetTheUserRead();
  return kExitTransferFailed;
}

}  // namespace varlisk::jmodem
