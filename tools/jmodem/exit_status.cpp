#include "tools/jmodem/exit_status.h"

#include "tools/jmodem/user_messages.h"

namespace varlisk::jmodem {

namespace {

// The same words from every line of a batch (a port that cannot be used, the line gone) are said
// and waited on once.
void SayOnce(const std::string& why) {
  if (SaidBefore(why)) return;
  Say(why);
  LetTheUserRead();
}

}  // namespace

int Refuse(const std::string& why) {
  SayOnce(why);
  return kExitRefused;
}

int Fail(const std::string& why) {
  SayOnce(why);
  return kExitTransferFailed;
}

}  // namespace varlisk::jmodem
