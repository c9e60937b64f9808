#pragma once
// What a receive knows as it goes, kept beside rz's folder so that an adapter killed halfway
// leaves enough for the next start to keep what was whole: the batch's typed names, and the
// offers rz took with how each ended. Text, one item a line, names in hex.

#include <optional>
#include <string>
#include <vector>

#include "tools/jmodem/zmodem_file_names.h"

namespace varlisk::jmodem {

struct ReceiveRecord {
  std::vector<std::string> typedNames;  // own name first
  std::string dosFolder;                // the download folder as typed ("DOWNLOAD\")
  std::vector<ZmodemOffer> offers;
  bool offersKnown = true;
};

std::string RecordText(const ReceiveRecord& record);
// Nothing when the text is not a whole record.
std::optional<ReceiveRecord> ParseRecord(const std::string& text);

}  // namespace varlisk::jmodem
