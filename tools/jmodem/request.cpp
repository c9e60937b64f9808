/*
 * Checks the argument list step by step and stops at the first thing wrong, leaving a message for
 * the user in error. The direction and port are settled before the file name is looked at, so a
 * caller can still learn the port when the name is missing or has blanks.
 */
#include "tools/jmodem/request.h"

#include "tools/jmodem/visible_text.h"

namespace varlisk::jmodem {

ParsedRequest ParseRequest(const std::vector<std::string>& arguments) {
  ParsedRequest parsed;
  if (arguments.empty()) {
    parsed.error = "expects S<port> or R<port> and one file name, as Varlisk runs it";
    return parsed;
  }
  const std::string& word = arguments[0];
  if (word.empty() || (word[0] != 'S' && word[0] != 'R')) {
    parsed.error = "the first argument is S<port> or R<port>, not \"" + Visible(word) + "\"";
    return parsed;
  }
  const std::string port = word.substr(1);
  // Exactly one digit is allowed: "S" leaves an empty port and "S12" leaves "12", and both are
  // refused.
  if (port.size() != 1 || port[0] < '1' || port[0] > '4') {
    parsed.error =
        "the port is 1, 2, 3 or 4, not \"" + Visible(port) + "\" (line 1 of VARLISK.DAT)";
    return parsed;
  }
  parsed.request.direction = word[0] == 'S' ? Direction::kSend : Direction::kReceive;
  parsed.request.word = word;
  parsed.request.port = port[0] - '0';
  parsed.portKnown = true;
  const char* const verb = parsed.request.direction == Direction::kSend ? "sent" : "received";
  if (arguments.size() == 1) {
    parsed.error = std::string("no file name was typed: nothing can be ") + verb;
    return parsed;
  }
  if (arguments.size() > 2) {
    // The interpreter splits the command line at blanks: a blank in the name, or in a path of
    // VARLISK.DAT, makes more words of it.
    std::string joined = arguments[1];
    // Joined with single blanks for the message only; the request's path stays empty here.
    for (size_t i = 2; i < arguments.size(); ++i) joined += " " + arguments[i];
    parsed.error = std::string("a name with blanks cannot be ") + verb + ": type one name (\"" +
                   Visible(joined) + "\" was given)";
    return parsed;
  }
  parsed.ok = true;
  parsed.request.path = arguments[1];
  return parsed;
}

}  // namespace varlisk::jmodem
