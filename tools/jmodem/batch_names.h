#pragma once
// The names of the batch a receive belongs to. The launcher writes one "JMODEM R<port> <path>"
// line per typed name into VARGET.BAT in the current folder and the interpreter runs them one by
// one; the receive of one line may take files the far end sends for the later ones. Only a
// batch file that holds the receiving line itself counts (a file left from an earlier batch, or
// a receive started by hand, names just its own name).

#include <string>
#include <vector>

namespace varlisk::jmodem {

inline constexpr char kBatchFileName[] = "VARGET.BAT";

struct BatchNames {
  // The typed names of the lines with the same request word and folder, own name first, each
  // once; just the own name when no batch file holds this line.
  std::vector<std::string> names;
  // Whether a batch file holds this line, and its host path.
  bool holdsThisLine = false;
  std::string batchFile;
};

// request: "R1"; path: the line's DOS path as given ("DOWNLOAD\FA.ZIP").
BatchNames NamesOfThisBatch(const std::string& batchFileBytes, const std::string& request,
                            const std::string& path);

// The same, reading the batch file of the current folder (found ignoring case).
BatchNames NamesOfThisBatch(const std::string& request, const std::string& path);

}  // namespace varlisk::jmodem
